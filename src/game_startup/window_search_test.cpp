/*
 * Checks counts_as_game_window on a fake window, one property at a time. Each case starts from a
 * fresh default window that counts: process 42, which is tracked, visible, not owned, not a tool
 * window, a class name that is not a console's, and a 640 by 360 content area. The case then
 * changes a single property and states the expected answer, so that property alone decides the
 * outcome.
 */
#include "game_startup/window_search.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

/// A window whose every property is given; the search's rules are checked on it.
struct FakeWindow final : platform::TopLevelWindow {
  // 42 is in the tracked set {7, 42}, while 43 is not.
  std::optional<std::uint32_t> pid = 42;
  bool visible = true;
  bool owned = false;
  bool tool = false;
  Result<std::string> class_name_value = std::string("VarkholdDemoGame");
  Result<platform::WindowSize> size = platform::WindowSize{640, 360};

  // counts_as_game_window never reads the handle, so a fixed value serves.
  std::uint64_t handle() const override { return 1; }
  std::optional<std::uint32_t> process_id() const override { return pid; }
  bool is_visible() const override { return visible; }
  bool has_owner_window() const override { return owned; }
  bool is_tool_window() const override { return tool; }
  Result<std::string> class_name() const override { return class_name_value; }
  Result<platform::WindowSize> client_size() const override { return size; }
};

TEST(WindowSearch, CountsOnlyARealVisibleWindowOfATrackedProcess) {
  const std::set<std::uint32_t> tracked = {7, 42};
  struct Case {
    const char* what;
    void (*change)(FakeWindow&);
    bool counts;
  };
  // The case with "ConsoleWindowClass2" counts because class names are compared whole, not by
  // prefix. The other two console cases differ only in letter case.
  const Case cases[] = {
      {"a plain game window", [](FakeWindow&) {}, true},
      {"another process's window", [](FakeWindow& w) { w.pid = 43; }, false},
      {"a window whose process is unknown", [](FakeWindow& w) { w.pid.reset(); }, false},
      {"a hidden window", [](FakeWindow& w) { w.visible = false; }, false},
      {"a dialog of another window", [](FakeWindow& w) { w.owned = true; }, false},
      {"a tool window", [](FakeWindow& w) { w.tool = true; }, false},
      {"no class name", [](FakeWindow& w) { w.class_name_value = fail("none"); }, false},
      {"an empty class name", [](FakeWindow& w) { w.class_name_value = std::string(); }, false},
      {"a console window", [](FakeWindow& w) { w.class_name_value = std::string("ConsoleWindowClass"); }, false},
      {"a pseudo console in other case", [](FakeWindow& w) { w.class_name_value = std::string("pseudoconsolewindow"); }, false},
      {"a terminal host window", [](FakeWindow& w) { w.class_name_value = std::string("Cascadia_Hosting_Window_Class"); }, false},
      {"a class merely containing a console's", [](FakeWindow& w) { w.class_name_value = std::string("ConsoleWindowClass2"); }, true},
      {"zero width", [](FakeWindow& w) { w.size = platform::WindowSize{0, 360}; }, false},
      {"zero height", [](FakeWindow& w) { w.size = platform::WindowSize{640, 0}; }, false},
      {"an unreadable size", [](FakeWindow& w) { w.size = fail("gone"); }, false},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that no change carries over into the next.
    FakeWindow window;
    c.change(window);
    EXPECT_EQ(counts_as_game_window(window, tracked), c.counts) << c.what;
  }
}

}  // namespace
}  // namespace vk
