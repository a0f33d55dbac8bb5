// The headless bridge as a program: one request per line in, one answer or event per line out.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game_updater/manifest.h"
#include "commands/registry.h"
#include "platform/utf8_path.h"
#include "seasons/seasons.h"
#include "testing/app_data_home.h"
#include "testing/bridge_process.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

// Each test gets its own scratch folder and a bridge whose user-folder environment is built from
// that folder, so settings written by a test land inside it.
class BridgeProtocol : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  // The app data folder is dir/data and the home folder is dir/home; the path.* checks and the
  // settings file read further down depend on this mapping.
  testing::BridgeProcess bridge{testing::user_folders_environment(dir / "data", dir / "home")};
};

TEST_F(BridgeProtocol, AnswersWithTheSameIdAndExitsCleanlyAtEndOfInput) {
  // The id comes back unchanged in the answer; a number here and a string in the next request are
  // both accepted.
  bridge.send_line(R"({"id":1,"cmd":"launcher_platform"})");
  EXPECT_EQ(to_compact_text(*bridge.next()),
            fmt::format(R"({{"id":1,"ok":{{"platform":"{}","architecture":"x86_64"}}}})", kSeasonPlatformWord));
  // The command exists here, since the answer is not "Unknown command", but it refuses on this
  // platform, so the answer carries `error` instead of `ok`.
  bridge.send_line(R"({"id":"two","cmd":"android_request_exit","args":{}})");
  EXPECT_EQ(to_compact_text(*bridge.next()), R"({"id":"two","error":"This command is only available on Android."})");
  // Closing input ends the read loop; the bridge then waits for commands in flight and exits, so
  // no further line may arrive and the exit status must be 0.
  bridge.close_input();
  EXPECT_EQ(bridge.next(std::chrono::seconds(5)), std::nullopt);
  EXPECT_EQ(bridge.wait_exit(), 0);
}

TEST_F(BridgeProtocol, RefusesMalformedRequestsUnknownCommandsAndBadArguments) {
  // No id could be read from this line, so the answer's id is null.
  bridge.send_line("not json");
  EXPECT_EQ((*bridge.next())["error"], "Invalid request: expected one JSON object per line");
  // The id check comes before `cmd` is looked at, so a request without an id is refused even
  // though its command is valid.
  bridge.send_line(R"({"cmd":"launcher_platform"})");
  EXPECT_EQ((*bridge.next())["error"], "Invalid request: `id` must be a number or a string");
  EXPECT_EQ(bridge.call("no_such_command")["error"], "Unknown command `no_such_command`");
  // 1.5 is not an integer and 256 is one past the top of the 0 to 255 range; both get the same
  // refusal, while 4 passes the check and the command itself answers false.
  EXPECT_EQ(bridge.call("is_game_installed", {{"installationRoot", "/x"}, {"season", 1.5}})["error"],
            "Invalid arguments for command `is_game_installed`: key `season`: expected an integer from 0 to 255");
  EXPECT_EQ(bridge.call("is_game_installed", {{"installationRoot", "/x"}, {"season", 256}})["error"],
            "Invalid arguments for command `is_game_installed`: key `season`: expected an integer from 0 to 255");
  EXPECT_EQ(bridge.call("is_game_installed", {{"installationRoot", "/x"}, {"season", 4}})["ok"], false);
  // Argument keys are checked against the command's spec: one extra key is refused even when every
  // required key is present.
  EXPECT_EQ(bridge.call("launch_game", {{"installationRoot", "/x"}, {"season", 4}, {"bogus", 1}})["error"],
            "Invalid arguments for command `launch_game`: unknown key `bogus`");
}

TEST_F(BridgeProtocol, ServesTheSettingsStorePathsAndApplicationInformation) {
  // With autoSave on, the value set next is expected on disk without any explicit save, as the
  // file read at the end of this test shows.
  EXPECT_EQ(bridge.call("store.load", {{"path", "launcher-settings.json"}, {"autoSave", true}})["ok"], nullptr);
  EXPECT_EQ(bridge.call("store.set", {{"path", "launcher-settings.json"}, {"key", "launcher-language"}, {"value", "de"}})["ok"],
            nullptr);
  EXPECT_EQ(bridge.call("store.get", {{"path", "launcher-settings.json"}, {"key", "launcher-language"}})["ok"], "de");
  // The app data folder is the data folder plus the configured identifier.
  EXPECT_EQ(bridge.call("path.app_local_data_dir")["ok"], platform::utf8_of(dir / "data" / "com.varkhold.launcher"));
  EXPECT_EQ(bridge.call("path.home_dir")["ok"], platform::utf8_of(dir / "home"));
  // The expected value is joined with std::filesystem, so its separators are the host's.
  EXPECT_EQ(bridge.call("path.join", {{"parts", {"/a", "Games", "Varkhold"}}})["ok"],
            platform::utf8_of(std::filesystem::path("/a") / "Games" / "Varkhold"));
  EXPECT_EQ(bridge.call("app.version")["ok"], "1.0.8");
  EXPECT_EQ(bridge.call("app.identifier")["ok"], "com.varkhold.launcher");
  // The file holds only the single key set by this test.
  EXPECT_EQ(Json::parse(testing::read_text(dir / "data" / "com.varkhold.launcher" / "launcher-settings.json")),
            Json({{"launcher-language", "de"}}));
}

TEST_F(BridgeProtocol, RecordsDesktopServicesAndAnswersDialogsFromTheQueue) {
  // The desktop services record each call as a `bridge-recorded` event rather than acting on it.
  EXPECT_EQ(bridge.call("window.minimize")["ok"], nullptr);
  // This bridge-only command is not itself recorded, as the final list shows.
  EXPECT_EQ(bridge.call("bridge.queue_dialog_answer", {{"value", "/chosen/folder"}})["ok"], nullptr);
  // The open dialog answers with the value queued just before.
  EXPECT_EQ(bridge.call("dialog.open", {{"directory", true}, {"title", "Pick"}})["ok"], "/chosen/folder");
  // The queue is empty again, so confirm answers false.
  EXPECT_EQ(bridge.call("dialog.confirm", {{"message", "Sure?"}})["ok"], false);
  // A `file` link is refused, and a refused call does not appear among the recorded ones.
  EXPECT_EQ(bridge.call("opener.open_url", {{"url", "file:///etc/passwd"}})["error"],
            "Links with the scheme `file` cannot be opened");
  EXPECT_EQ(bridge.call("opener.open_url", {{"url", "https://varkhold.example/news"}})["ok"], nullptr);
  // A call outside the main window's permissions is refused and likewise not recorded.
  EXPECT_EQ(bridge.call("window.set_size", {{"width", 10}})["error"],
            "Not allowed: `window.set_size` is outside the main window's permissions");

  std::vector<std::string> recorded;
  for (const Json& event : bridge.take_events()) {
    EXPECT_EQ(event["event"], "bridge-recorded");
    recorded.push_back(event["payload"]["cmd"].get<std::string>());
  }
  // Only the four accepted desktop calls were recorded, in the order they were made.
  EXPECT_EQ(recorded, (std::vector<std::string>{"window.minimize", "dialog.open", "dialog.confirm", "opener.open_url"}));
}

TEST_F(BridgeProtocol, ALongTaskDoesNotDelayAnInlineAnswer) {
  // is_game_installed runs on the task pool; launcher_platform inline. Send both, the task
  // first, and expect both answers (in whatever order) without waiting on each other.
  bridge.send(Json{{"id", 1}, {"cmd", "is_game_installed"}, {"args", {{"installationRoot", platform::utf8_of(dir / "nowhere")}, {"season", 1}}}});
  bridge.send(Json{{"id", 2}, {"cmd", "launcher_platform"}});
  EXPECT_EQ(bridge.answer(2)["ok"]["platform"], kSeasonPlatformWord);
  EXPECT_EQ(bridge.answer(1)["ok"], false);
}

// The manifest is decoded while the line is read: wherever it sits in the line it reaches the
// command, and the refusals of odd or faulty lines are those the whole document gives.
TEST_F(BridgeProtocol, AnUpdateManifestReachesTheCommandAndFaultsAreRefusedAsBefore) {
  // 64 characters, the length of a SHA-256 digest written as hex.
  const std::string hash(64, 'a');
  const std::string manifest =
      R"({"schemaVersion":1,"season":3,"platform":")" + std::string(kSeasonPlatformWord) + R"(","revision":"4.0.1","requiresNewGame":false,)"
      R"("identities":[{"path":"Varkhold.exe","bytes":1,"sha256":")" + hash + R"("}],)"
      R"("files":[{"path":"game/a.rpyc","bytes":1,"sha256":")" + hash +
      R"(","url":"https://storage.varkhold.localhost/varkhold-downloads/a","mode":420}]})";
  // As a JSON string, quotes included: a Windows path's backslashes are escaped.
  const std::string root = Json(platform::utf8_of(dir / "no-game")).dump();
  const std::string missing = "Game update blocked: installation folder is missing";

  // Here the manifest is the last member of `args`, and `args` follows `id` and `cmd`.
  bridge.send_line(R"({"id":1,"cmd":"inspect_game_update","args":{"installationRoot":)" + root +
                   R"(,"season":3,"manifest":)" + manifest + "}}");
  EXPECT_EQ(bridge.answer(1)["error"], missing);
  // The reverse order: `args` first, the manifest first inside it, `id` last; the same answer
  // shows the manifest reached the command either way.
  bridge.send_line(R"({"args":{"manifest":)" + manifest + R"(,"season":3,"installationRoot":)" + root +
                   R"(},"cmd":"inspect_game_update","id":"two"})");
  EXPECT_EQ(bridge.answer("two")["error"], missing);

  // A manifest lacking most keys: the reader leaves it to the whole document, and the answer must
  // be decode_manifest's own error wrapped as an argument refusal.
  const std::string faulty = R"({"schemaVersion":1,"season":3})";
  bridge.send_line(R"({"id":3,"cmd":"inspect_game_update","args":{"installationRoot":)" + root +
                   R"(,"season":3,"manifest":)" + faulty + "}}");
  EXPECT_EQ(bridge.answer(3)["error"],
            invalid_arguments_error("inspect_game_update", decode_manifest(Json::parse(faulty)).error()));
  // A `manifest` at the top of the request, outside `args`, is an unknown request key.
  bridge.send_line(R"({"id":4,"cmd":"inspect_game_update","manifest":)" + manifest + R"(,"args":{}})");
  EXPECT_EQ(bridge.answer(4)["error"], "Invalid request: unknown key `manifest`");
  // One closing brace short, so the line is not a complete JSON object; its answer has no id,
  // which is why it is read with next() rather than answer(5).
  bridge.send_line(R"({"id":5,"cmd":"inspect_game_update","args":{"manifest":)" + manifest + "}");
  EXPECT_EQ((*bridge.next())["error"], "Invalid request: expected one JSON object per line");
}

}  // namespace
}  // namespace vk
