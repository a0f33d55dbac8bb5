/*
 * Decides whether a top-level window is a game window of the tracked processes, and searches a
 * desktop for the first such window. counts_as_game_window rejects as soon as the process id,
 * visibility, ownership, tool style, class name or content size rules a window out; shows_window
 * applies it to each window the desktop visits.
 */
#include "game_startup/window_search.h"

#include <array>
#include <string_view>

namespace vk {

namespace {

/// Terminal windows that the system opens for a console program; they are not the game.
constexpr std::array<std::string_view, 3> kConsoleClasses = {"ConsoleWindowClass", "PseudoConsoleWindow",
                                                             "CASCADIA_HOSTING_WINDOW_CLASS"};

// Only A to Z are folded to lower case; other bytes must match exactly, and strings of unequal
// length never match, so "ConsoleWindowClass2" is not a console class.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool counts_as_game_window(const platform::TopLevelWindow& window, const std::set<std::uint32_t>& tracked_pids) {
  const auto pid = window.process_id();
  if (!pid || !tracked_pids.contains(*pid)) return false;
  if (!window.is_visible() || window.has_owner_window() || window.is_tool_window()) return false;
  const auto class_name = window.class_name();
  if (!class_name || class_name->empty()) return false;
  for (std::string_view console : kConsoleClasses) {
    if (equals_ignoring_ascii_case(*class_name, console)) return false;
  }
  const auto size = window.client_size();
  return size && size->width > 0 && size->height > 0;
}

bool shows_window(platform::Desktop& desktop, const std::set<std::uint32_t>& tracked_pids) {
  bool found = false;
  desktop.for_each_top_level_window([&](const platform::TopLevelWindow& window) {
    // Overwriting found is harmless because the walk stops once it is true; with no windows it
    // stays false.
    found = counts_as_game_window(window, tracked_pids);
    return found ? platform::Visit::stop : platform::Visit::next;
  });
  return found;
}

}  // namespace vk
