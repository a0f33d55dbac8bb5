// apply_game_update end to end in-process: a real HTTPS storage server on loopback, a real
// season folder, and the engine's fault points to act between its steps.
#include <fmt/format.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_descriptor.h"
#endif

#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "game_updater/fault_point.h"
#include "game_updater/running_game_check.h"
#include "testing/update_scenario.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "testing/fault_hooks.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"
#include "testing/storage_host.h"
#include "testing/test_context.h"
#include "testing/test_games.h"
#include "testing/tls_test_server.h"
#include "testing/wait.h"
#include "testing/wine.h"

namespace vk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ApplyGameUpdate : public ::testing::Test {
 protected:
  using Route = std::function<void(TlsConnection&)>;

  ApplyGameUpdate()
      : server(storage_certificates(), [this](TlsConnection& c) {
          Route route;
          {
            std::lock_guard lock(mutex);
            requested.push_back(c.target());
            route = answer;
          }
          route(c);
        }) {
    write_text(scratch / "ca.pem", storage_certificates().ca_pem);
    t.context.network = {{server.connect_to(storage_host())}, scratch / "ca.pem"};
    scenario = UpdateScenario::standard(scratch / "games", storage_host());
    fs::create_directories(scenario.installation_root);
    scenario.install_old_build();
    serve_all();
  }

  /// The content behind each scenario URL.
  std::optional<std::string> content_for(const std::string& target) const {
    for (const auto& file : scenario.new_files) {
      if (scenario.url_for(file.content).ends_with(target)) return file.content;
    }
    return std::nullopt;
  }

  void serve_all() {
    set_answer([this](TlsConnection& c) {
      auto body = content_for(c.target());
      if (!body) {
        c.send_head(404, "Not Found", {"Content-Length: 0"});
        return;
      }
      c.send_head(200, "OK", {fmt::format("Content-Length: {}", body->size())});
      c.send(*body);
    });
  }

  void set_answer(Route route) {
    std::lock_guard lock(mutex);
    answer = std::move(route);
  }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex);
    return requested;
  }

  Json args(std::optional<std::string> operation_id = "update-1") const {
    Json a = {{"installationRoot", scenario.installation_root.string()}, {"season", 1}, {"manifest", scenario.manifest()}};
    a["operationId"] = operation_id ? Json(*operation_id) : Json(nullptr);
    return a;
  }

  Result<Json> apply() { return t.call("apply_game_update", args()); }

  std::vector<std::string> phases() const {
    std::vector<std::string> seen;
    for (const Json& p : t.events.payloads(kGameUpdateProgress)) seen.push_back(p["phase"]);
    return seen;
  }

  std::vector<std::string> cache_names() const {
    std::vector<std::string> names;
    if (!fs::exists(scenario.workspace() / "cache")) return names;
    for (const auto& e : fs::directory_iterator(scenario.workspace() / "cache")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void expect_season_unchanged() {
    EXPECT_EQ(scenario.current_tree(), scenario.old_tree());
    EXPECT_FALSE(fs::exists(scenario.workspace() / "journal.json"));
  }

  ScratchDir scratch;
  std::mutex mutex;
  Route answer;
  std::vector<std::string> requested;
  TlsTestServer server;
  TestContext t{scratch / "data"};
  UpdateScenario scenario;
};

std::string hash_name(std::string_view content) { return sha256_of(content); }

TEST_F(ApplyGameUpdate, DownloadsEachContentOnceAndReplacesTheBuild) {
  // A partial file left by a killed launcher is thrown away, never resumed.
  const std::string executable_hash = hash_name("new executable");
  write_text(scenario.workspace() / "owner", "VARKHOLD_GAME_UPDATER_V1\n");
  write_text(scenario.workspace() / "cache" / (executable_hash + ".part"), "new exe");

  auto outcome = apply();
  ASSERT_TRUE(outcome) << outcome.error();
  // Three distinct contents for four files: the shared one is fetched once.
  const std::uint64_t distinct_bytes = std::string("new executable").size() +
                                       std::string("new compiled script").size() +
                                       std::string("content shared by two files").size();
  EXPECT_EQ(to_compact_text(*outcome),
            fmt::format(R"({{"revision":"1.1.0","updated_files":5,"downloaded_bytes":{}}})", distinct_bytes));
  EXPECT_EQ(requests().size(), 3u);
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());

#ifndef _WIN32
  // The manifest's mode is applied where files have permission bits.
  struct stat info {};
  ASSERT_EQ(::stat((scenario.season_folder() / "Varkhold_Chap_10_S1.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
#endif

  // The workspace keeps its marker, the verified content and an empty backup folder.
  EXPECT_EQ(read_text(scenario.workspace() / "owner"), "VARKHOLD_GAME_UPDATER_V1\n");
  EXPECT_EQ(cache_names().size(), 3u);
  EXPECT_TRUE(unverified_store_files(scenario.workspace()).empty());
  EXPECT_TRUE(fs::is_empty(scenario.workspace() / "backup"));
  EXPECT_FALSE(fs::exists(scenario.workspace() / "journal.json"));

  const auto events = t.events.payloads(kGameUpdateProgress);
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(to_compact_text(events.front()),
            R"({"operation_id":"update-1","phase":"checking","downloaded_bytes":0,"total_bytes":0,"percent":null})");
  EXPECT_EQ(to_compact_text(events.back()),
            fmt::format(R"({{"operation_id":"update-1","phase":"complete","downloaded_bytes":{0},"total_bytes":{0},"percent":100.0}})",
                        distinct_bytes));
  const auto seen = phases();
  EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
            (std::vector<std::string>{"verifying", "installing", "complete"}));
  for (std::size_t i = 1; i + 3 < seen.size(); ++i) EXPECT_EQ(seen[i], "downloading");
  for (const Json& p : events) {
    if (p["phase"] == "downloading") {
      EXPECT_LE(p["percent"].get<double>(), 99.0);
    }
  }

  // Applying again finds nothing to do but still records the revision.
  const std::size_t before = phases().size();
  auto again = apply();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(to_compact_text(*again), R"({"revision":"1.1.0","updated_files":0,"downloaded_bytes":0})");
  EXPECT_EQ(requests().size(), 3u);
  const auto second = phases();
  EXPECT_EQ(std::vector<std::string>(second.begin() + static_cast<std::ptrdiff_t>(before), second.end()),
            (std::vector<std::string>{"checking", "verifying", "installing", "complete"}));
}

TEST_F(ApplyGameUpdate, RefusesWhatTheServerGetsWrong) {
  struct Case {
    const char* name;
    std::function<void(TlsConnection&, const std::string&)> answer;
    const char* failure;
    bool ends_with_the_connection = false;  ///< the body's end is the server closing in good order
  };
  const Case cases[] = {
      {"partial content",
       [](TlsConnection& c, const std::string& body) {
         c.send_head(206, "Partial Content", {fmt::format("Content-Length: {}", body.size())});
         c.send(body);
       },
       "Game update server returned an invalid file"},
      {"redirect",
       [](TlsConnection& c, const std::string&) {
         c.send_head(302, "Found", {"Location: https://example.com/x", "Content-Length: 0"});
       },
       "Game update server returned an invalid file"},
      {"announced length one too long",
       [](TlsConnection& c, const std::string& body) {
         c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size() + 1)});
         c.send(body + "x");
       },
       "Game update server returned an invalid file"},
      {"body one byte too long",
       [](TlsConnection& c, const std::string& body) {
         c.send_head(200, "OK", {"Connection: close"});
         c.send(body + "x");
       },
       "Game update file exceeds its expected size"},
      {"body one byte short",
       [](TlsConnection& c, const std::string& body) {
         c.send_head(200, "OK", {"Connection: close"});
         c.send(body.substr(1));
       },
       "Game update SHA-256 verification failed", true},
      {"other content of the same size",
       [](TlsConnection& c, const std::string& body) {
         c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
         c.send(std::string(body.size(), 'z'));
       },
       "Game update SHA-256 verification failed"},
  };
  std::string left_to_windows;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.ends_with_the_connection && running_under_wine()) {
      left_to_windows = test.name;
      continue;
    }
    set_answer([this, &test](TlsConnection& c) { test.answer(c, content_for(c.target()).value_or("")); });
    auto outcome = apply();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), test.failure);
    EXPECT_EQ(cache_names(), std::vector<std::string>{}) << "partial files must be deleted";
    expect_season_unchanged();
    EXPECT_FALSE(t.state.download_control.is_busy());
  }
  if (!left_to_windows.empty()) {
    GTEST_SKIP() << "case \"" << left_to_windows << "\": under Wine, curl over Schannel reports a body ended by "
                 << "close_notify as a receive failure, not as the end of the body; left to Windows";
  }
}

TEST_F(ApplyGameUpdate, CancellingStopsEveryDownloadAndKeepsFinishedContent) {
  for (int i = 1; i <= 3; ++i) {
    scenario.new_files.push_back({fmt::format("game/extra/{}.rpy", i), fmt::format("extra script {}", i)});
  }
  const std::string first = "new executable";
  set_answer([this, first](TlsConnection& c) {
    const std::string body = content_for(c.target()).value_or("");
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
    if (body == first) {
      c.send(body);
      return;
    }
    c.send(body.substr(0, 3));
    c.hang();
  });
  auto running = std::async(std::launch::async, [this] { return apply(); });

  // Six contents: the first finishes, the next four hang, the last waits for a free lane.
  ASSERT_TRUE(server.wait_for_requests(5));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.requests(), 5) << "at most four downloads run at once";
  EXPECT_EQ(t.call("apply_game_update", args("update-2")).error(), "UPDATER_BUSY");
  ASSERT_EQ(*t.call("cancel_game_download", {{"operationId", "update-1"}}), Json(true));
  auto outcome = running.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "DOWNLOAD_CANCELLED");
  EXPECT_EQ(cache_names(), std::vector<std::string>{hash_name(first)});
  expect_season_unchanged();

  serve_all();
  auto resumed = apply();
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(server.requests(), 10) << "only the five missing contents are fetched again";
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
}

TEST_F(ApplyGameUpdate, ContentAlreadyInTheStoreIsStagedOnceAndNeverLeftBehind) {
  // Content already in the store is copied into the workspace while the planning runs. A store
  // file that no longer holds its content is fetched again, and the copies of an attempt that
  // stops are deleted.
  auto leave_a_backup = [this](std::string_view step) {
    if (step == "transaction.begin") write_text(scenario.workspace() / "backup" / "0", "left behind");
  };
  auto staged_names = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scenario.workspace())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("installing")) names.push_back(name);
    }
    return names;
  };
  for (const char* attempt : {"the store filled", "the store's content staged"}) {
    SCOPED_TRACE(attempt);
    FaultHookScope hook(leave_a_backup);
    auto stopped = apply();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Game update blocked: unexpected previous update backup");
    EXPECT_EQ(requests().size(), 3u);
    EXPECT_EQ(staged_names(), std::vector<std::string>{});
    fs::remove(scenario.workspace() / "backup" / "0");
  }

  const std::string script = "new compiled script";
  write_text(scenario.workspace() / "cache" / hash_name(script), std::string(script.size(), 'x'));
  auto outcome = apply();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(requests().size(), 4u) << "only the changed store file is fetched again";
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
  EXPECT_EQ(staged_names(), std::vector<std::string>{});
}

/// A game the player started by hand; ended (and reaped) when the test ends.
struct HandStartedGame {
  explicit HandStartedGame(const platform::SpawnRequest& request) : process(platform::spawn_process(request)) {}
  ~HandStartedGame() {
    if (!process) return;
    end_process(static_cast<std::uint32_t>(process->pid()));
    testing::wait_until([&] { return process->poll_exit() != platform::ExitState::running; });
  }
  HandStartedGame(const HandStartedGame&) = delete;
  HandStartedGame& operator=(const HandStartedGame&) = delete;
  Result<platform::ChildProcess> process;
};

TEST_F(ApplyGameUpdate, RefusesWhileAGameStartedByHandRunsFromTheSeason) {
  // A program of this system that keeps running becomes the season's executable.
  const fs::path executable = scenario.season_folder() / "Varkhold_Chap_10_S1.exe";
  const platform::SpawnRequest start = lasting_program_at(executable);
  scenario.old_build[0].content = read_text(executable);
  scenario.identities[0].content = scenario.old_build[0].content;
  HandStartedGame game(start);
  ASSERT_TRUE(game.process) << game.process.error();
  const auto pid = static_cast<std::uint32_t>(game.process->pid());
  const auto program = platform::canonical_path(executable);
  ASSERT_TRUE(program) << program.error();
  ASSERT_TRUE(testing::wait_until([&] {
    auto image = platform::process_image_path(pid);
    if (!image) return false;
    auto resolved = platform::canonical_path(*image);
    return resolved && *resolved == *program;
  })) << "the hand-started game never ran its program";

  auto outcome = apply();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "GAME_UPDATE_GAME_RUNNING");
  expect_season_unchanged();
  // A folder whose name merely starts the same is not the game's.
  fs::create_directories(scenario.installation_root / "Season 1 copy");
  EXPECT_TRUE(check_game_not_running(scenario.installation_root / "Season 1 copy"));

#ifndef _WIN32
  // The running program's file replaced under it (the system then shows "<path> (deleted)"):
  // it runs from the season all the same. Windows does not let a running program's file be
  // deleted, so there the path always names a file that exists.
  fs::remove(executable);
  write_text(executable, "a newer build");
  ASSERT_TRUE(testing::wait_until([&] {
    auto image = platform::process_image_path(pid);
    return image && image->string().ends_with(" (deleted)");
  }));
  EXPECT_EQ(check_game_not_running(scenario.season_folder()), Result<void>(fail("GAME_UPDATE_GAME_RUNNING")));
#endif
}

TEST(IsInsideFolder, ComparesWholeComponents) {
  EXPECT_TRUE(is_inside_folder("/games/Season 2", "/games/Season 2/game.exe"));
  EXPECT_TRUE(is_inside_folder("/games/Season 2", "/games/Season 2/lib/x/game"));
  EXPECT_FALSE(is_inside_folder("/games/Season 2", "/games/Season 20/game.exe"));
  EXPECT_FALSE(is_inside_folder("/games/Season 2", "/games/Season 2"));
  EXPECT_FALSE(is_inside_folder("/games/Season 2", "/games"));
}

TEST_F(ApplyGameUpdate, RefusesChangesMadeJustBeforeTheTransaction) {
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* failure;
  };
  const Case cases[] = {
      {"a store file altered",
       [this] { write_text(scenario.workspace() / "cache" / hash_name("new compiled script"), "tampered content!!!"); },
       "Game update blocked: verified update cache was modified"},
      {"a base file replaced by the player",
       [this] { write_text(scenario.season_folder() / "game/images/bg.png", "another background!!"); },
       "Game update blocked: installed game changed while preparing update"},
      {"an obsolete file edited",
       [this] { write_text(scenario.season_folder() / "game/old.rpa", "edited archive!!"); },
       "Game update blocked: obsolete file changed before installation"},
      {"a leftover backup 0",
       [this] { write_text(scenario.workspace() / "backup" / "0", "left behind"); },
       "Game update blocked: unexpected previous update backup"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(scenario.installation_root);
    fs::create_directories(scenario.installation_root);
    scenario.install_old_build();
    FileTree before;
    FaultHookScope hook([&](std::string_view step) {
      if (step != "transaction.begin") return;
      test.change();
      before = scenario.current_tree();
    });
    auto outcome = apply();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), test.failure);
    EXPECT_EQ(scenario.current_tree(), before);
    EXPECT_FALSE(fs::exists(scenario.workspace() / "journal.json"));
  }
}

TEST_F(ApplyGameUpdate, AFileChangedDuringTheTransactionIsRolledBack) {
  // Entry 2 creates game/new/sub/extra.rpa. Someone puts exactly that content there while the
  // executable (entry 0) is being replaced: entry 2 no longer starts from "no file".
  FaultHookScope hook([&](std::string_view step) {
    if (step == "backup.rename" && !fs::exists(scenario.season_folder() / "game/new/sub/extra.rpa")) {
      write_text(scenario.season_folder() / "game/new/sub/extra.rpa", "content shared by two files");
    }
  });
  auto outcome = apply();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Game update blocked: game file changed while preparing update");
  expect_season_unchanged();
  EXPECT_TRUE(fs::is_empty(scenario.workspace() / "backup"));
}

/// A file mapped for reading and writing, shared with the file itself, the way a game maps
/// its archives: the file itself is closed once mapped.
struct SharedMapping {
#ifdef _WIN32
  SharedMapping(const fs::path& file, std::size_t length) : size(length) {
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    HANDLE section = ::CreateFileMappingW(handle, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ::CloseHandle(handle);
    if (section == nullptr) return;
    // The view keeps the section alive on its own.
    void* mapped = ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size);
    ::CloseHandle(section);
    if (mapped != nullptr) bytes = static_cast<volatile char*>(mapped);
  }
  ~SharedMapping() {
    if (bytes) ::UnmapViewOfFile(const_cast<char*>(bytes));
  }
#else
  SharedMapping(const fs::path& file, std::size_t length) : size(length) {
    platform::FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    void* mapped = fd.valid() ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0) : MAP_FAILED;
    if (mapped != MAP_FAILED) bytes = static_cast<volatile char*>(mapped);
  }
  ~SharedMapping() {
    if (bytes) ::munmap(const_cast<char*>(bytes), size);
  }
#endif
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;
  std::size_t size;
  volatile char* bytes = nullptr;
};

TEST_F(ApplyGameUpdate, AFileChangedWithoutItsTimesMovingIsTreatedLikeAnyChangedFile) {
  // A write through a shared mapping to a page already written to changes a file's content
  // without moving its size, modification or change time, so a digest remembered since the
  // planning would still look valid. The change comes once the journal is written; whether the
  // file's times moved or not, it must be treated alike: never moved aside or deleted.
  struct Case {
    const char* name;
    const char* path;  ///< a file the update replaces, or one it deletes
    bool through_mapping;
  };
  const Case cases[] = {
      {"a replaced file rewritten", "game/script.rpyc", false},
      {"a replaced file changed through a mapping", "game/script.rpyc", true},
      {"a deleted file changed through a mapping", "game/old.rpa", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(scenario.installation_root);
    fs::create_directories(scenario.installation_root);
    scenario.install_old_build();
    const fs::path file = scenario.season_folder() / test.path;
    const std::string old_content = read_text(file);

    // Windows does not let a mapped file be truncated, so the plain rewrite maps nothing.
    std::optional<SharedMapping> mapping;
    volatile char* bytes = nullptr;
    if (test.through_mapping) {
      mapping.emplace(file, old_content.size());
      ASSERT_TRUE(mapping->bytes);
      bytes = mapping->bytes;
      // The first write to the page moves the times; later ones through it do not, until the
      // page is written back. The file is then left alone long enough for its digest to be
      // remembered (the planning trusts only files quiet for two seconds).
      bytes[0] = bytes[0];
      std::this_thread::sleep_for(2500ms);
    }
    std::optional<FaultHookScope> hook(std::in_place, [&](std::string_view step) {
      if (step != "journal.write") return;
      if (test.through_mapping) {
        bytes[0] = '#';
      } else {
        std::string changed = old_content;
        changed[0] = '#';
        write_text(file, changed);
      }
    });
    auto outcome = apply();
    ASSERT_FALSE(outcome);
    // The changed file is neither moved aside nor deleted. The roll-back then meets a file the
    // journal does not explain and leaves the rest for a recovery the player can finish.
    EXPECT_EQ(outcome.error(), "GAME_UPDATE_RECOVERY_REQUIRED");
    EXPECT_EQ(read_text(file), "#" + old_content.substr(1));
    EXPECT_TRUE(fs::exists(scenario.workspace() / "journal.json"));

    // Once the player closes what mapped the file and puts it back, recovery restores the old
    // build and the update runs.
    hook.reset();
    mapping.reset();
    write_text(file, old_content);
    auto next = apply();
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
  }
}

TEST_F(ApplyGameUpdate, AFailedRollBackLeavesTheJournalForTheNextAttempt) {
  // This time the file put in the way has content the journal cannot explain: the immediate
  // roll-back stops there and the journal stays.
  {
    FaultHookScope hook([&](std::string_view step) {
      if (step == "backup.rename" && !fs::exists(scenario.season_folder() / "game/new/sub/extra.rpa")) {
        write_text(scenario.season_folder() / "game/new/sub/extra.rpa", "the player's own file");
      }
    });
    auto outcome = apply();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "GAME_UPDATE_RECOVERY_REQUIRED");
  }
  EXPECT_TRUE(fs::exists(scenario.workspace() / "journal.json"));
  EXPECT_EQ(read_text(scenario.season_folder() / "game/new/sub/extra.rpa"), "the player's own file");

  // The next attempt runs recovery first and names what it cannot explain, every time.
  auto again = apply();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Game update blocked: new file changed before recovery");
  EXPECT_TRUE(fs::exists(scenario.workspace() / "journal.json"));

  // Once the player moves the file away, recovery and the update both finish.
  fs::remove(scenario.season_folder() / "game/new/sub/extra.rpa");
  auto finished = apply();
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
}

TEST_F(ApplyGameUpdate, AFileSystemThatCannotFlushFoldersStillUpdates) {
  // Network and user-space file systems may refuse to flush a folder outright. That refusal
  // means "nothing to flush"; any other error still stops the update.
  struct Case {
    int error;
    bool succeeds;
  };
#ifdef _WIN32
  const Case cases[] = {{ERROR_INVALID_FUNCTION, true}, {ERROR_NOT_SUPPORTED, true}, {ERROR_IO_DEVICE, false}};
#else
  const Case cases[] = {{EINVAL, true}, {ENOTSUP, true}, {EIO, false}};
#endif
  for (const Case c : cases) {
    SCOPED_TRACE(c.error);
    fs::remove_all(scenario.season_folder());
    scenario.install_old_build();
    std::size_t refused = 0;
    ErrorHookScope hook([&](std::string_view step) {
      if (step.find("folder.flush") == std::string_view::npos) return 0;
      ++refused;
      return c.error;
    });
    auto outcome = apply();
    EXPECT_GT(refused, 0u);
    if (c.succeeds) {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
      EXPECT_FALSE(fs::exists(scenario.workspace() / "journal.json"));
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(scenario.current_tree(), scenario.old_tree());
    }
  }
}

/// Every file and folder below a folder with its content ("/" for a folder), links not followed.
std::map<std::string, std::string> listing(const fs::path& folder) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    seen[name] = entry.is_directory() ? "/" : read_text(entry.path());
  }
  return seen;
}

TEST_F(ApplyGameUpdate, AFolderSwappedForALinkMidStepRedirectsNothing) {
  // Between resolving a path and acting on it, "game" becomes a link to a copy outside the
  // season. A rename, deletion or new folder that followed it would change the copy.
  struct Case {
    std::string_view step;
    int occurrence;  // the entry whose path runs through "game"
  };
  int n = 0;
  for (const Case c : {Case{"backup.rename", 2}, Case{"target.rename", 2}, Case{"folder.create", 1}}) {
    SCOPED_TRACE(c.step);
    // Each case in folders of its own: Wine cannot remove the Unix link the last one left.
    const fs::path outside = scratch / fmt::format("outside-{}", n);
    scenario = UpdateScenario::standard(scratch / fmt::format("games-{}", n++), storage_host());
    fs::create_directories(scenario.installation_root);
    scenario.install_old_build();
    fs::copy(scenario.season_folder() / "game", outside, fs::copy_options::recursive);
    const auto outside_before = listing(outside);

    int seen = 0;
    Result<void> linked;
    FaultHookScope hook([&](std::string_view step) {
      if (step != c.step || ++seen != c.occurrence) return;
      fs::rename(scenario.season_folder() / "game", scenario.installation_root / "moved");
      linked = make_folder_link(scenario.season_folder() / "game", outside);
    });
    auto outcome = apply();
    ASSERT_EQ(seen, c.occurrence);
    if (!linked) GTEST_SKIP() << linked.error();
    EXPECT_FALSE(outcome);
    EXPECT_EQ(listing(outside), outside_before);
  }
}

TEST_F(ApplyGameUpdate, TheContentStoreKeepsOnlyTheContentOfTheLastUpdate) {
  auto first = apply();
  ASSERT_TRUE(first) << first.error();

  // The next update replaces the executable once more and keeps every other file as it is. The
  // store also holds an abandoned partial download.
  const fs::path cache = scenario.workspace() / "cache";
  write_text(cache / (hash_name("abandoned download") + ".part"), "abandoned");
  scenario.identities = {{"Varkhold_Chap_10_S1.exe", "new executable"}, {"game/images/bg.png", "background that stays"}};
  scenario.removed_files = {};
  scenario.new_files[0].content = "third executable";
  scenario.new_revision = "1.2.0";
  auto second = apply();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_text(scenario.season_folder() / "Varkhold_Chap_10_S1.exe"), "third executable");

  // What the second manifest names stays, whether fetched now or by the first update.
  std::vector<std::string> expected = {hash_name("third executable"), hash_name("new compiled script"),
                                       hash_name("content shared by two files")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cache_names(), expected);
}

}  // namespace
}  // namespace vk::testing
