// The start-up watch on Windows, with the demo game's real Win32 windows and processes (run
// under Wine with a private X server in ./test).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "game_startup/startup_watch.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// A season folder holding a copy of the demo game, set up by its configuration file. Every
/// process still running from that folder is ended when the test is over.
class DemoSeason {
 public:
  explicit DemoSeason(std::string_view settings) {
    fs::create_directories(m_season);
    fs::copy_file(testing::build_dir() / "bin" / "varkhold-demo-game.exe", m_season / "Varkhold_Season_2.exe");
    testing::write_text(m_season / "demo-game.conf", std::string(settings));
  }

  ~DemoSeason() {
    const auto folder = platform::canonical_path(m_season);
    const auto snapshot = platform::process_snapshot();
    if (!folder || !snapshot) return;
    for (const auto& process : *snapshot) {
      const auto image = platform::process_image_path(process.pid);
      if (!image || image->parent_path() != *folder) continue;
      if (HANDLE handle = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process.pid)) {
        ::TerminateProcess(handle, 1);
        ::WaitForSingleObject(handle, 5000);
        ::CloseHandle(handle);
      }
    }
  }

  GameProcess start() const {
    auto child = platform::spawn_process(
        {m_season / "Varkhold_Season_2.exe", m_season, platform::current_environment()});
    EXPECT_TRUE(child) << child.error();
    return GameProcess(std::move(*child));
  }

 private:
  testing::ScratchDir m_dir;
  fs::path m_season = m_dir / "Season 2";
};

TEST(StartupWatchOnWindows, TellsAShownWindowFromAGameThatEndsOrNeverShowsOne) {
  const struct {
    const char* settings;
    StartupTiming timing;
    StartupOutcome expected;
  } cases[] = {
      // The owned loading window does not count; the main window that follows does.
      {"behaviour=owned-first\ndelay_ms=300\n", {30s, 100ms}, StartupOutcome::window_shown},
      // A starter that hands over to the real game and exits: the game is followed.
      {"behaviour=starter\n", {30s, 100ms}, StartupOutcome::window_shown},
      // A console window and no game window, then the end.
      {"behaviour=console-then-exit\ndelay_ms=300\n", {30s, 100ms}, StartupOutcome::exited},
      {"behaviour=no-window\ndelay_ms=200\n", {30s, 100ms}, StartupOutcome::exited},
      {"behaviour=silent\nlifetime_ms=60000\n", {2s, 100ms}, StartupOutcome::still_starting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    DemoSeason season(c.settings);
    ActivityGate gate;
    auto hold = gate.enter_shared();
    ASSERT_TRUE(hold);
    EXPECT_EQ(run_startup_watch({season.start(), std::move(*hold)}, gate, c.timing), c.expected);
    EXPECT_EQ(gate.running_games(), 1u);
    EXPECT_EQ(gate.active_operations(), 0u);
  }
}

}  // namespace
}  // namespace vk
