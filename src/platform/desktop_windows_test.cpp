// The X11 window enumeration against a private X server, with windows this test makes itself.
#include "platform/desktop_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <string_view>

#include "testing/x_server.h"

namespace vk::platform {
namespace {

using namespace std::string_view_literals;

/// A connection of the test's own, on which it makes the windows the enumeration should see.
class WindowMaker {
 public:
  // xcb_connect with a null display name reads DISPLAY, the same variable Desktop::connect reads,
  // so the windows made here are on the server the desktop under test enumerates; the first
  // screen's root is used.
  WindowMaker() : m_c(xcb_connect(nullptr, nullptr)) {
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
  }
  ~WindowMaker() { xcb_disconnect(m_c); }

  // Each window is a direct child of the root, so it is a top-level window, and it stays unmapped
  // (not viewable) until map() is called on it.
  xcb_window_t make(std::uint16_t width = 200, std::uint16_t height = 100) {
    const xcb_window_t window = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
    return window;
  }
  // The string_view must keep its embedded NULs: "game\0GameClass\0"sv has size 15 (4 + 1 + 9 +
  // 1), while a plain C string would end after "game".
  void set_class(xcb_window_t window, std::string_view instance_and_class) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(instance_and_class.size()), instance_and_class.data());
  }
  // Writes exactly one 32-bit item, the format-32, length-4 shape that the enumeration requires of
  // WM_TRANSIENT_FOR.
  void set_window_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t value) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &value);
  }
  // only_if_exists is 0, so the server creates the atom when it does not know the name yet; this
  // costs one round trip.
  xcb_atom_t atom(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }
  void map(xcb_window_t window) { xcb_map_window(m_c, window); }
  /// Waits until the server has handled everything sent so far.
  void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

 private:
  xcb_connection_t* m_c;
  xcb_screen_t* m_screen;
};

// What one window answered during a pass; the two Result fields default to failures until
// enumerate fills them.
struct Seen {
  std::optional<std::uint32_t> pid;
  bool visible = false;
  bool owned = false;
  bool tool = false;
  Result<std::string> class_name = fail("unread");
  Result<WindowSize> size = fail("unread");
};

// Reads every property of every window and returns Visit::next, so the whole pass is walked; a
// handle seen twice keeps its last reading.
std::map<std::uint64_t, Seen> enumerate(Desktop& desktop) {
  std::map<std::uint64_t, Seen> seen;
  desktop.for_each_top_level_window([&](const TopLevelWindow& w) {
    seen[w.handle()] = {w.process_id(), w.is_visible(), w.has_owner_window(), w.is_tool_window(), w.class_name(),
                        w.client_size()};
    return Visit::next;
  });
  return seen;
}

TEST(Desktop, WithoutADisplayThereAreNoWindows) {
  const char* display = std::getenv("DISPLAY");
  // Copied before unsetenv, because the pointer getenv returned may not survive the change to the
  // environment.
  const std::string saved = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");
  Desktop desktop = Desktop::connect();
  int count = 0;
  desktop.for_each_top_level_window([&](const TopLevelWindow&) {
    ++count;
    return Visit::next;
  });
  // Restored so that later tests in the same process still reach the display.
  if (display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_FALSE(desktop.connected());
  EXPECT_EQ(count, 0);
}

// Four windows that each differ in one respect: plain (mapped, classed, 300×120), hidden (never
// mapped), dialog (transient for plain, no WM_CLASS) and tool (utility window type).
TEST(Desktop, ReadsOwnerProcessVisibilityOwnerWindowTypeClassAndSize) {
  testing::XServer x;
  WindowMaker maker;
  const xcb_window_t plain = maker.make(300, 120);
  maker.set_class(plain, "game\0GameClass\0"sv);
  maker.map(plain);
  const xcb_window_t hidden = maker.make();
  maker.set_class(hidden, "game\0GameClass\0"sv);
  const xcb_window_t dialog = maker.make();
  maker.set_window_property(dialog, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, plain);
  maker.map(dialog);
  const xcb_window_t tool = maker.make();
  maker.set_window_property(tool, maker.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            maker.atom("_NET_WM_WINDOW_TYPE_UTILITY"));
  maker.map(tool);
  // Without this round trip the requests could still sit in the maker's buffer when the desktop's
  // pass runs.
  maker.sync();

  Desktop desktop = Desktop::connect();
  ASSERT_TRUE(desktop.connected());
  auto seen = enumerate(desktop);
  // The server may hold other windows as well; only these four must be present.
  ASSERT_TRUE(seen.contains(plain) && seen.contains(hidden) && seen.contains(dialog) && seen.contains(tool));

  // The process comes from the server's record of the connection, not from a property.
  EXPECT_EQ(seen[plain].pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_TRUE(seen[plain].visible);
  EXPECT_FALSE(seen[plain].owned);
  EXPECT_FALSE(seen[plain].tool);
  // value_or turns a failed read into "?", which cannot equal the expected class.
  EXPECT_EQ(seen[plain].class_name.value_or("?"), "GameClass");
  ASSERT_TRUE(seen[plain].size);
  EXPECT_EQ(seen[plain].size->width, 300u);
  EXPECT_EQ(seen[plain].size->height, 120u);

  EXPECT_FALSE(seen[hidden].visible);
  EXPECT_TRUE(seen[dialog].owned);
  EXPECT_FALSE(seen[dialog].class_name) << "a window without WM_CLASS has no class name";
  EXPECT_TRUE(seen[tool].tool);
  // The tool window has no WM_TRANSIENT_FOR, so its type must not make it count as owned.
  EXPECT_FALSE(seen[tool].owned);
}

TEST(Desktop, StopsWhenTheVisitorSaysSo) {
  testing::XServer x;
  WindowMaker maker;
  // Two mapped windows, so a pass that ignored Visit::stop would make at least two visits.
  maker.map(maker.make());
  maker.map(maker.make());
  maker.sync();
  Desktop desktop = Desktop::connect();
  int visits = 0;
  desktop.for_each_top_level_window([&](const TopLevelWindow&) {
    ++visits;
    return Visit::stop;
  });
  EXPECT_EQ(visits, 1);
}

}  // namespace
}  // namespace vk::platform
