// launch_game on Windows through the real bridge program, starting the Windows demo game as
// each season's executable; its windows are real Win32 windows (under Wine, on the test run's
// X server).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "platform/utf8_path.h"
#include "testing/bridge_process.h"
#include "testing/scratch_dir.h"
#include "testing/test_games.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kExecutables[] = {"", "Varkhold_Chap_10_S1.exe", "Varkhold_Season_2.exe", "Varkhold.exe"};

/// The demo game's report: its fields (pid, cwd, args) and its environment.
struct Report {
  std::map<std::string, std::string> fields;
  std::map<std::string, std::string> environment;
};

class LaunchGame : public ::testing::Test {
 protected:
  ~LaunchGame() override { end_games(); }

  fs::path season_folder(int season) const { return root() / ("Season " + std::to_string(season)); }
  fs::path executable(int season) const { return season_folder(season) / kExecutables[season]; }
  fs::path root() const { return scratch / "games"; }

  /// Installs the demo game as the season's executable, told how to behave.
  void install(int season, const std::string& settings = "") {
    fs::create_directories(season_folder(season));
    fs::copy_file(testing::build_dir() / "bin" / "varkhold-demo-game.exe", executable(season),
                  fs::copy_options::overwrite_existing);
    testing::write_text(season_folder(season) / "demo-game.conf",
                        settings + "\nlifetime_ms=30000\nreport=report.txt\n");
  }

  Json args(int season, std::optional<std::string> language = std::nullopt) const {
    Json a = {{"installationRoot", platform::utf8_of(root())}, {"season", season}};
    if (language) a["language"] = *language;
    return a;
  }

  /// Waits for the demo game of a season to write its report (it appears whole).
  Report report(int season) const {
    const auto path = season_folder(season) / "report.txt";
    for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
    Report report;
    std::istringstream lines(testing::read_text(path));
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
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
    const std::string mine = platform::utf8_of(scratch.path());
    for (const auto& process : *snapshot) {
      auto image = platform::process_image_path(process.pid);
      if (image && platform::utf8_of(*image).starts_with(mine)) testing::end_process(process.pid);
    }
  }

  testing::ScratchDir scratch;
};

TEST_F(LaunchGame, StartsTheSeasonInItsFolderWithoutArgumentsAndAnswersOnceItsWindowShows) {
  install(3);
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(3, "es"))["ok"], "Varkhold. Season 3 launched.");
  const Report game = report(3);
  EXPECT_EQ(fs::path(game.fields.at("cwd")), season_folder(3));
  EXPECT_EQ(game.fields.at("args"), "0");
  EXPECT_EQ(game.environment.at("VK_LAUNCHER_MODE"), "1");
  EXPECT_EQ(game.environment.at("VK_LAUNCHER_LANGUAGE"), "es");
}

TEST_F(LaunchGame, FollowsAStarterToTheGameItLeavesBehind) {
  install(2, "behaviour=starter");
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(2))["ok"], "Varkhold. Season 2 launched.");
  // The window belongs to the starter's child, which runs with the same variables.
  EXPECT_EQ(report(2).environment.at("VK_LAUNCHER_MODE"), "1");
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

TEST_F(LaunchGame, RefusesASeasonThatIsNotInstalled) {
  testing::BridgeProcess bridge({});
  EXPECT_EQ(bridge.call("launch_game", args(1))["error"], "Season 1 is not installed in this location");
  fs::create_directories(executable(1));
  EXPECT_EQ(bridge.call("launch_game", args(1))["error"], "Season 1 is not installed in this location")
      << "a folder is no executable";
}

}  // namespace
}  // namespace vk
