// launch_game through the real bridge program, starting the demo game as each season's
// executable, with windows on a private X server.
#include "library/launch_game.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/process.h"
#include "testing/bridge_process.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"
#include "testing/x_server.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kExecutables[] = {"", "Varkhold_Chap_10_S1.exe", "Varkhold_Season_2.exe", "Varkhold.exe"};

/// The demo game's report: its pid, session, working folder, argument count and environment.
struct Report {
  std::map<std::string, std::string> fields;
  std::map<std::string, std::string> environment;
};

class LaunchGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_x = new testing::XServer(); }
  static void TearDownTestSuite() {
    delete s_x;
    s_x = nullptr;
  }

  ~LaunchGame() override { end_games(); }

  fs::path season_folder(int season) const { return root() / ("Season " + std::to_string(season)); }
  fs::path executable(int season) const { return season_folder(season) / kExecutables[season]; }
  fs::path root() const { return scratch / "games"; }

  /// Installs the demo game as the season's executable, told how to behave.
  void install(int season, const std::string& settings = "") {
    fs::create_directories(season_folder(season));
    fs::copy_file(testing::build_dir() / "bin" / "varkhold-demo-game", executable(season),
                  fs::copy_options::overwrite_existing);
    testing::write_text(season_folder(season) / "demo-game.conf",
                        settings + "\nlifetime_ms=30000\nreport=report.txt\n");
  }

  Json args(int season, std::optional<std::string> language = std::nullopt) const {
    Json a = {{"installationRoot", root().string()}, {"season", season}};
    if (language) a["language"] = *language;
    return a;
  }

  /// Waits for the demo game of a season to write its report.
  Report report(int season) const {
    const auto path = season_folder(season) / "report.txt";
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
    Report report;
    std::istringstream lines(testing::read_text(path));
    std::string line;
    while (std::getline(lines, line)) {
      const auto eq = line.find('=');
      if (line.rfind("env=", 0) == 0) {
        const auto name_end = line.find('=', 4);
        report.environment[line.substr(4, name_end - 4)] = line.substr(name_end + 1);
      } else if (eq != std::string::npos) {
        report.fields[line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
    return report;
  }

  /// Ends every game that runs a program from this test's folder.
  void end_games() const {
    auto snapshot = platform::process_snapshot();
    if (!snapshot) return;
    for (const auto& process : *snapshot) {
      auto image = platform::process_image_path(process.pid);
      if (image && image->string().rfind(scratch.path().string(), 0) == 0) {
        ::kill(static_cast<pid_t>(process.pid), SIGKILL);
      }
    }
  }

  testing::ScratchDir scratch;
  static testing::XServer* s_x;
};

testing::XServer* LaunchGame::s_x = nullptr;

TEST_F(LaunchGame, StartsTheSeasonInItsFolderWithoutArgumentsAndAnswersOnceItsWindowShows) {
  install(3);
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(3, "es"))["ok"], "Varkhold. Season 3 launched.");
  const Report game = report(3);
  EXPECT_EQ(game.fields.at("cwd"), season_folder(3).string());
  EXPECT_EQ(game.fields.at("args"), "0");
  EXPECT_EQ(game.environment.at("VK_LAUNCHER_MODE"), "1");
  EXPECT_EQ(game.environment.at("VK_LAUNCHER_LANGUAGE"), "es");
}

TEST_F(LaunchGame, TheGameNeverSharesTheBridgesProtocolStreams) {
  install(2);
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(2))["ok"], "Varkhold. Season 2 launched.");
  EXPECT_EQ(report(2).fields.at("fds"), "0:/dev/null 1:/dev/null 2:/dev/null");
}

TEST_F(LaunchGame, FollowsAStarterToTheGameItLeavesBehind) {
  install(2, "behaviour=starter");
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(2))["ok"], "Varkhold. Season 2 launched.");
  // The window belongs to the starter's child, which runs with the same variables.
  EXPECT_EQ(report(2).environment.at("VK_LAUNCHER_MODE"), "1");
}

TEST_F(LaunchGame, PassesOnlyTheVariablesThatApplyToTheSeason) {
  install(1);
  install(3);
  testing::BridgeProcess bridge({{"VK_LAUNCHER_READY_FILE", "/tmp/ready"},
                                 {"VK_LAUNCHER_READY_NONCE", "n0nce"},
                                 {"VK_LAUNCHER_LANGUAGE", "de"},
                                 {"VK_LAUNCHER_MODE", "7"},
                                 {"VARKHOLD_TEST_PASSED_ON", "yes"}});
  // Season 1 ignores the language argument entirely, even one season 3 would refuse.
  EXPECT_EQ(bridge.call("launch_game", args(1, "xx"))["ok"], "Varkhold. Season 1 launched.");
  const auto season1 = report(1).environment;
  EXPECT_EQ(season1.at("VK_LAUNCHER_MODE"), "1");
  EXPECT_FALSE(season1.contains("VK_LAUNCHER_LANGUAGE"));
  EXPECT_FALSE(season1.contains("VK_LAUNCHER_READY_FILE"));
  EXPECT_FALSE(season1.contains("VK_LAUNCHER_READY_NONCE"));
  EXPECT_EQ(season1.at("VARKHOLD_TEST_PASSED_ON"), "yes");

  // Season 3 without a language starts without one, whatever the launcher's own environment says.
  EXPECT_EQ(bridge.call("launch_game", args(3))["ok"], "Varkhold. Season 3 launched.");
  EXPECT_FALSE(report(3).environment.contains("VK_LAUNCHER_LANGUAGE"));
}

TEST_F(LaunchGame, AnswersExitedWhenTheGameEndsBeforeAnyRealWindow) {
  // Each first window is one that must not count; the game then ends without showing another.
  const char* const behaviours[] = {"no-window", "console-then-exit", "hidden-first", "tool-first", "owned-first"};
  testing::BridgeProcess bridge({});
  for (const char* behaviour : behaviours) {
    install(1, std::string("behaviour=") + behaviour + "\ndelay_ms=700\nmain_window=no");
    EXPECT_EQ(bridge.call("launch_game", args(1))["error"], "Varkhold exited before opening its window.") << behaviour;
  }
}

TEST_F(LaunchGame, WaitsPastWindowsThatDoNotCountForTheRealOne) {
  install(2, "behaviour=tool-first\ndelay_ms=500");
  install(3, "behaviour=hidden-first\ndelay_ms=500");
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(2))["ok"], "Varkhold. Season 2 launched.");
  EXPECT_EQ(bridge.call("launch_game", args(3))["ok"], "Varkhold. Season 3 launched.");
}

TEST_F(LaunchGame, AnotherProcesssWindowNeverEndsTheWatch) {
  // An unrelated demo game shows its window while the launched one is still starting.
  install(2);
  auto unrelated = platform::spawn_process({executable(2), season_folder(2), platform::current_environment()});
  ASSERT_TRUE(unrelated) << unrelated.error();
  install(1, "behaviour=no-window\ndelay_ms=1500");
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(1))["error"], "Varkhold exited before opening its window.");
}

TEST_F(LaunchGame, AGameStillStartingAtTheLimitKeepsRunningAndBlocksExclusiveWork) {
  install(3, "behaviour=silent");
  testing::BridgeProcess bridge(std::map<std::string, std::string>{{"VARKHOLD_DEV_GAME_START_LIMIT_MS", "600"}});
  EXPECT_EQ(bridge.call("launch_game", args(3))["ok"], "GAME_START_TIMEOUT");
  const auto pid = std::stoi(report(3).fields.at("pid"));
  EXPECT_EQ(::kill(pid, 0), 0) << "the launcher leaves the game running";

  // In process, to reach the gate: the listed game keeps exclusive requests out until it ends.
  ::setenv("VARKHOLD_DEV_GAME_START_LIMIT_MS", "600", 1);
  testing::TestContext t(scratch / "data");
  const auto answer = t.call("launch_game", args(3));
  ::unsetenv("VARKHOLD_DEV_GAME_START_LIMIT_MS");
  EXPECT_EQ(answer, Result<Json>("GAME_START_TIMEOUT"));
  EXPECT_EQ(t.state.activity_gate.active_operations(), 0u);
  EXPECT_EQ(t.state.activity_gate.enter_exclusive().error(), "UPDATER_GAME_BUSY");
  end_games();
  bool admitted = false;
  for (int i = 0; i < 300 && !admitted; ++i) {
    admitted = t.state.activity_gate.enter_exclusive().has_value();
    if (!admitted) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(admitted);
}

/// Creates under `base` a folder whose real path is `length` characters long, reached from a
/// short path through two links: the system follows the short path, but the real one is longer
/// than a path may be, so it cannot be resolved. Returns the short path.
fs::path deep_folder(const fs::path& base, std::size_t length) {
  std::vector<std::string> names;
  std::size_t total = base.string().size();
  while (total < length) {
    const std::size_t name = std::min<std::size_t>(200, length - total - 1);
    names.emplace_back(std::max<std::size_t>(name, 1), 'd');
    total += names.back().size() + 1;
  }
  const std::size_t half = names.size() / 2;
  auto join = [&](std::size_t from, std::size_t to) {
    std::string path;
    for (std::size_t i = from; i < to; ++i) path += (i > from ? "/" : "") + names[i];
    return path;
  };
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::symlinkat(join(0, half).c_str(), dir, "first");
  for (std::size_t i = 0; i < names.size(); ++i) {
    ::mkdirat(dir, names[i].c_str(), 0755);
    const int next = ::openat(dir, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    if (i + 1 == half) ::symlinkat(join(half, names.size()).c_str(), dir, "second");
  }
  ::close(dir);
  return base / "first" / "second";
}

/// Removes a tree that is too deep for path-based removal, one level at a time.
void remove_deep(const fs::path& base) {
  while (true) {
    fs::path deepest = base;
    std::string child;
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<int> chain{dir};
    while (true) {
      std::string next;
      for (const auto& entry : fs::directory_iterator(fs::path("/proc/self/fd") / std::to_string(chain.back()))) {
        if (entry.is_directory() && !entry.is_symlink()) next = entry.path().filename();
      }
      if (next.empty()) break;
      chain.push_back(::openat(chain.back(), next.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      child = next;
    }
    const bool at_base = chain.size() == 1;
    if (!at_base) {
      // Empty the deepest folder, then remove it from its parent.
      for (const auto& entry : fs::directory_iterator(fs::path("/proc/self/fd") / std::to_string(chain.back()))) {
        ::unlinkat(chain.back(), entry.path().filename().c_str(), 0);
      }
      ::unlinkat(chain[chain.size() - 2], child.c_str(), AT_REMOVEDIR);
    }
    for (int fd : chain) ::close(fd);
    if (at_base) return;
  }
}

TEST_F(LaunchGame, RefusesInTheOrderOfItsChecks) {
  testing::BridgeProcess bridge({});
  auto error_of = [&](const Json& arguments) { return bridge.call("launch_game", arguments)["error"]; };

  // The season comes before the language, the language before the folder.
  EXPECT_EQ(error_of({{"installationRoot", "games"}, {"season", 4}}), "This season is not supported yet");
  EXPECT_EQ(error_of({{"installationRoot", "games"}, {"season", 0}, {"language", "xx"}}),
            "This season is not supported yet");
  for (const char* language : {"EN", "en-US", "fr", "", "es "}) {
    EXPECT_EQ(error_of({{"installationRoot", "games"}, {"season", 3}, {"language", language}}),
              "Unsupported launcher language")
        << language;
  }
  EXPECT_EQ(error_of({{"installationRoot", "games"}, {"season", 1}, {"language", "xx"}}),
            "Installation folder must be an absolute path");

  // An unfinished update comes before everything on disk, even a missing executable.
  testing::write_text(season_folder(2) / ".vk-game-update" / "journal.json", "{}");
  EXPECT_EQ(error_of(args(2)), "GAME_UPDATE_RECOVERY_REQUIRED");
  install(2, "behaviour=no-window\ndelay_ms=0");
  EXPECT_EQ(error_of(args(2)), "GAME_UPDATE_RECOVERY_REQUIRED");
  fs::remove(season_folder(2) / ".vk-game-update" / "journal.json");
  EXPECT_EQ(error_of(args(2)), "Varkhold exited before opening its window.") << "launchable again";

  EXPECT_EQ(error_of(args(1)), "Season 1 is not installed in this location");
  fs::create_directories(executable(1));
  EXPECT_EQ(error_of(args(1)), "Season 1 is not installed in this location") << "a folder is no executable";

  // A season executable that links to a program elsewhere is refused; one that links within
  // the season folder is the season's own.
  fs::create_directories(season_folder(3));
  fs::create_symlink("/bin/true", executable(3));
  EXPECT_EQ(error_of(args(3)), "Game executable points outside the installation folder");

  fs::remove(executable(1));
  install(1);
  ::chmod(executable(1).c_str(), 0644);
  EXPECT_EQ(error_of(args(1)), "Could not launch Varkhold: Permission denied (os error 13)");
}

TEST_F(LaunchGame, ReportsFoldersThatCannotBeResolved) {
  testing::BridgeProcess bridge({});
  const fs::path deep = scratch / "deep";
  fs::create_directories(deep);
  // The season folder's real path is too long; then only the executable's is.
  const fs::path too_deep_folder = deep_folder(deep, 4100);
  testing::write_text(too_deep_folder / "Season 1" / kExecutables[1], "x");
  EXPECT_EQ(bridge.call("launch_game", {{"installationRoot", too_deep_folder.string()}, {"season", 1}})["error"],
            "Cannot access game directory: File name too long (os error 36)");
  remove_deep(deep);

  const fs::path deep_executable = deep_folder(deep, 4096 - 10 - 10);
  testing::write_text(deep_executable / "Season 1" / kExecutables[1], "x");
  EXPECT_EQ(bridge.call("launch_game", {{"installationRoot", deep_executable.string()}, {"season", 1}})["error"],
            "Cannot access game executable: File name too long (os error 36)");
  remove_deep(deep);
}

TEST_F(LaunchGame, AnExclusiveOperationKeepsLaunchesOut) {
  install(1);
  testing::TestContext t(scratch / "data");
  auto exclusive = t.state.activity_gate.enter_exclusive();
  ASSERT_TRUE(exclusive);
  EXPECT_EQ(t.call("launch_game", args(1)), Result<Json>(fail("UPDATER_BUSY")));
}

TEST(StartupAnswer, AWatchThatEndedAbnormallyCannotTellTheStartupStatus) {
  std::promise<StartupOutcome> dropped;
  auto never_set = dropped.get_future();
  { auto gone = std::move(dropped); }
  EXPECT_EQ(startup_answer(std::move(never_set), 2), Result<Json>(fail("Could not check the game startup status.")));

  std::promise<StartupOutcome> crashed;
  crashed.set_exception(std::make_exception_ptr(std::runtime_error("boom")));
  EXPECT_EQ(startup_answer(crashed.get_future(), 2), Result<Json>(fail("Could not check the game startup status.")));
}

}  // namespace
}  // namespace vk
