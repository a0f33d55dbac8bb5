// The top-level windows the start-up watch looks at, on Windows (run under Wine and Xvfb in
// ./test), shown by the probe program.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/desktop_windows.h"
#include "platform/process.h"
#include "testing/scratch_dir.h"
#include "testing/wait.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

// Only the fields the cases compare; visible is always true for a window that was found.
struct Seen {
  bool visible = false;
  bool owned = false;
  bool tool = false;
  WindowSize size;
};

/// The window of `class_name` that process `pid` shows, once it is on screen.
std::optional<Seen> find_window(std::uint32_t pid, const std::string& class_name) {
  std::optional<Seen> seen;
  // Each try connects anew and makes a fresh pass, because a window the child shows later appears
  // only in a new pass.
  testing::wait_until([&] {
    auto desktop = Desktop::connect();
    desktop.for_each_top_level_window([&](const TopLevelWindow& window) {
      // A window whose process is unknown yields nullopt, which never equals pid, so it is
      // skipped.
      if (window.process_id() != pid || !window.is_visible()) return Visit::next;
      if (window.class_name() != Result<std::string>(class_name)) return Visit::next;
      // An unreadable client size becomes 0×0, which then fails the 640×360 expectations instead
      // of stopping the test.
      seen = Seen{true, window.has_owner_window(), window.is_tool_window(), window.client_size().value_or(WindowSize{})};
      return Visit::stop;
    });
    return seen.has_value();
  });
  return seen;
}

TEST(Desktop, SeesAProgramsWindowWithItsProperties) {
  const fs::path probe = fs::absolute(testing::build_dir() / "bin" / "platform_probe.exe");
  // Each switch should change exactly one flag; the plain case expects neither owned nor tool.
  const struct {
    std::vector<std::string> switches;
    bool owned;
    bool tool;
  } cases[] = {
      {{}, false, false},
      {{"--tool"}, false, true},
      {{"--owned"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches.empty() ? "plain" : c.switches[0]);
    testing::ScratchDir dir;
    // The probe is asked for a window of class VarkholdProbe with a 640×360 client area, the size
    // checked below.
    std::vector<std::string> arguments = {"--window", "VarkholdProbe", "640", "360"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    auto child = spawn_process({probe, dir.path(), current_environment(), arguments});
    ASSERT_TRUE(child) << child.error();
    const auto seen = find_window(static_cast<std::uint32_t>(child->pid()), "VarkholdProbe");
    ::TerminateProcess(child->native_handle(), 1);
    ASSERT_TRUE(seen) << "the probe's window never showed";
    EXPECT_EQ(seen->owned, c.owned);
    EXPECT_EQ(seen->tool, c.tool);
    EXPECT_EQ(seen->size.width, 640u);
    EXPECT_EQ(seen->size.height, 360u);
  }
}

// The demo game is configured to show an owned loading window first. The filter rejects owned and
// tool windows, so only the later main window can match.
TEST(Desktop, SeesTheDemoGamesMainWindowAfterItsOwnedLoadingWindow) {
  testing::ScratchDir dir;
  const fs::path season = dir / "Season 2";
  fs::create_directories(season);
  // Copied under a different name into a folder whose name has a space, with its config next to
  // it.
  fs::copy_file(testing::build_dir() / "bin" / "varkhold-demo-game.exe", season / "Varkhold_Season_2.exe");
  testing::write_text(season / "demo-game.conf", "behaviour=owned-first\ndelay_ms=500\nreport=report.txt\n");
  // Started with a one-entry environment; the report checked at the end shows that this variable
  // reached the game.
  auto child = spawn_process({season / "Varkhold_Season_2.exe", season, {"VK_LAUNCHER_MODE=1"}});
  ASSERT_TRUE(child) << child.error();
  const auto pid = static_cast<std::uint32_t>(child->pid());
  std::optional<Seen> main_window;
  testing::wait_until([&] {
    auto desktop = Desktop::connect();
    desktop.for_each_top_level_window([&](const TopLevelWindow& window) {
      if (window.process_id() != pid || !window.is_visible() || window.has_owner_window() || window.is_tool_window()) {
        return Visit::next;
      }
      if (window.class_name() != Result<std::string>("VarkholdDemoGame")) return Visit::next;
      main_window = Seen{true, false, false, window.client_size().value_or(WindowSize{})};
      return Visit::stop;
    });
    return main_window.has_value();
  });
  ::TerminateProcess(child->native_handle(), 1);
  ASSERT_TRUE(main_window) << "the demo game's main window never showed";
  EXPECT_EQ(main_window->size.width, 640u);
  EXPECT_EQ(main_window->size.height, 360u);
  EXPECT_NE(testing::read_text(season / "report.txt").find("env=VK_LAUNCHER_MODE=1\n"), std::string::npos);
}

TEST(Desktop, APassEndsAtTheDeadline) {
  // This deadline has already passed at the first check, so the pass returns before any visit,
  // although EnumWindows itself still runs.
  auto desktop = Desktop::connect(std::chrono::steady_clock::now());
  int visited = 0;
  desktop.for_each_top_level_window([&](const TopLevelWindow&) {
    ++visited;
    return Visit::next;
  });
  EXPECT_EQ(visited, 0);
}

}  // namespace
}  // namespace vk::platform
