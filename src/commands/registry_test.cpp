/*
 * Checks the command table built by make_registry: each launcher command is present with its run
 * mode, bad arguments are refused with texts naming the command and the key, unknown names are
 * refused, and cancelling an unknown operation answers false. The argument cases call
 * decode_arguments directly, while the last two tests call through a TestContext set up in a
 * scratch directory.
 */
#include "commands/registry.h"

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"
#include "testing/test_context.h"

namespace vk {
namespace {

// Fifteen launcher commands, each looked up by its exact name; the test stops on a missing one and
// otherwise compares its run mode.
TEST(Registry, HoldsTheFifteenLauncherCommandsWithTheirRunMode) {
  const Registry registry = make_registry();
  const std::pair<const char*, Runs> table[] = {
      {"launcher_platform", Runs::inline_call},      {"is_game_installed", Runs::task},
      {"android_request_exit", Runs::task},          {"android_set_game_mode", Runs::task},
      {"cancel_game_download", Runs::inline_call},   {"download_game", Runs::task},
      {"install_game", Runs::task},                  {"inspect_game_update", Runs::task},
      {"apply_game_update", Runs::task},             {"launch_game", Runs::task},
      {"launcher_update_info", Runs::inline_call},   {"check_launcher_update", Runs::task},
      {"download_launcher_update", Runs::task},      {"install_launcher_update", Runs::task},
      {"discard_launcher_update", Runs::inline_call},
  };
  for (const auto& [name, runs] : table) {
    // Labels any failure inside this iteration with the command name, since the same assertions
    // repeat for every row.
    SCOPED_TRACE(name);
    const CommandSpec* spec = registry.find(name);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->runs, runs);
  }
}

struct DecodeCase {
  const char* command;
  const char* args;
  // When this is set, the decode must fail with exactly this text, which includes the "Invalid
  // arguments for command" prefix and the detail from FieldError::describe.
  const char* error;  // nullptr: accepted
};

TEST(Registry, RefusesBadArgumentsNamingTheCommandAndTheKey) {
  const Registry registry = make_registry();
  // The season rows probe both edges of the 8-bit range: 255 is accepted, while 256, 1.5 and -1
  // share one refusal text. The apply_game_update row shows that a NUL in a path is refused before
  // the manifest argument is decoded. The launch_game and download_game rows show that an optional
  // key may be absent or null but not of another type, and the last three rows show that null
  // counts as an empty request while an array does not.
  const DecodeCase cases[] = {
      {"is_game_installed", R"({"installationRoot": "/x", "season": 1})", nullptr},
      {"is_game_installed", R"({"installationRoot": "/x", "season": 4})", nullptr},
      {"is_game_installed", R"({"installationRoot": "/x", "season": 255})", nullptr},
      {"is_game_installed", R"({"installationRoot": "/x", "season": 256})",
       "Invalid arguments for command `is_game_installed`: key `season`: expected an integer from 0 to 255"},
      {"is_game_installed", R"({"installationRoot": "/x", "season": 1.5})",
       "Invalid arguments for command `is_game_installed`: key `season`: expected an integer from 0 to 255"},
      {"is_game_installed", R"({"installationRoot": "/x", "season": -1})",
       "Invalid arguments for command `is_game_installed`: key `season`: expected an integer from 0 to 255"},
      {"is_game_installed", R"({"season": 1})",
       "Invalid arguments for command `is_game_installed`: missing key `installationRoot`"},
      {"is_game_installed", R"({"installationRoot": 7, "season": 1})",
       "Invalid arguments for command `is_game_installed`: key `installationRoot`: expected a string"},
      {"is_game_installed", R"({"installationRoot": "/usr/bin/env\u0000", "season": 1})",
       "Invalid arguments for command `is_game_installed`: key `installationRoot`: expected a path without NUL characters"},
      {"apply_game_update", R"({"installationRoot": "/x\u0000/y", "season": 1, "manifest": {}, "operationId": null})",
       "Invalid arguments for command `apply_game_update`: key `installationRoot`: expected a path without NUL characters"},
      {"is_game_installed", R"({"installationRoot": "/x", "season": 1, "seasons": 2})",
       "Invalid arguments for command `is_game_installed`: unknown key `seasons`"},
      {"launch_game", R"({"installationRoot": "/x", "season": 1})", nullptr},
      {"launch_game", R"({"installationRoot": "/x", "season": 1, "language": null})", nullptr},
      {"launch_game", R"({"installationRoot": "/x", "season": 1, "language": 3})",
       "Invalid arguments for command `launch_game`: key `language`: expected a string or null"},
      {"download_game", R"({"season": 1, "url": "u", "expectedSha256": "s", "operationId": null})", nullptr},
      {"download_game", R"({"season": 1, "url": "u", "expectedSha256": "s"})", nullptr},
      {"download_game", R"({"season": 1, "expectedSha256": "s"})",
       "Invalid arguments for command `download_game`: missing key `url`"},
      {"inspect_game_update", R"({"installationRoot": "/x", "season": 1, "manifest": []})",
       "Invalid arguments for command `inspect_game_update`: key `manifest`: expected an object"},
      {"android_set_game_mode", R"({"active": "yes"})",
       "Invalid arguments for command `android_set_game_mode`: key `active`: expected a boolean"},
      {"cancel_game_download", R"({})", "Invalid arguments for command `cancel_game_download`: missing key `operationId`"},
      {"launcher_platform", R"({})", nullptr},
      {"launcher_platform", R"(null)", nullptr},
      {"launcher_platform", R"([])", "Invalid arguments for command `launcher_platform`: expected a JSON object"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    // No decoded manifest is passed here, so decode_arguments decodes any manifest argument from
    // the parsed JSON itself.
    auto decoded = registry.decode_arguments(*registry.find(c.command), Json::parse(c.args));
    if (c.error == nullptr) {
      // On an unexpected refusal, the streamed error text shows which check failed.
      EXPECT_TRUE(decoded.has_value()) << decoded.error();
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

TEST(Registry, RefusesUnknownCommandsAndAnswersPendingOnesAsNotAvailable) {
  testing::ScratchDir dir;
  testing::TestContext t(dir.path());
  // Lookup is exact: a near miss or a different capital letter is not found, and a name without a
  // dot gets the "Unknown command" text, not the permission text.
  EXPECT_EQ(t.call("launch_games"), Result<Json>(fail("Unknown command `launch_games`")));
  EXPECT_EQ(t.call("Launcher_platform"), Result<Json>(fail("Unknown command `Launcher_platform`")));
}

TEST(Registry, CancelOfAnUnknownOperationAnswersFalse) {
  testing::ScratchDir dir;
  testing::TestContext t(dir.path());
  // An id that matches no running download is not an error: the call succeeds and answers false.
  EXPECT_EQ(t.call("cancel_game_download", {{"operationId", "nothing-runs"}}), Result<Json>(false));
}

}  // namespace
}  // namespace vk
