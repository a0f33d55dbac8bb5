#pragma once

#include <cstdint>
#include <set>

#include "platform/desktop_windows.h"

namespace vk {

/// Whether a window is a real window of one of the tracked processes: owned by one of them,
/// visible, not belonging to another window, not a tool window, with a class name that is not a
/// console's, and a content area of positive width and height. A property that cannot be read
/// never makes a window count.
bool counts_as_game_window(const platform::TopLevelWindow& window, const std::set<std::uint32_t>& tracked_pids);

/// Whether any top-level window of the desktop counts; stops at the first that does.
bool shows_window(platform::Desktop& desktop, const std::set<std::uint32_t>& tracked_pids);

}  // namespace vk
