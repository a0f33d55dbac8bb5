#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>

#include "activity_gate/activity_gate.h"
#include "activity_gate/game_process.h"

namespace vk {

/// How a start-up watch ended.
enum class StartupOutcome {
  window_shown,    ///< a process of the game showed a real top-level window
  still_starting,  ///< the time limit passed while the game ran without a window
  exited,          ///< every process of the game ended before any window showed
};

struct StartupTiming {
  std::chrono::steady_clock::duration limit;
  std::chrono::steady_clock::duration poll_interval;
};

/// A Ren'Py game may take long to open its first window; after this the launcher stops waiting.
inline constexpr StartupTiming kStartupTiming{std::chrono::seconds(45), std::chrono::milliseconds(100)};

/// Whether one of the given processes shows a window right now.
using WindowSearch = std::function<bool(const std::set<std::uint32_t>& tracked_pids)>;

/// Polls the game until one of its processes shows a window, all of them have ended, or the
/// time limit (on a monotonic clock, from the call) has passed. The first poll runs at once; the
/// last sleep is cut short so that the watch ends at the limit. A window found in the same poll
/// that saw the game gone still counts as shown.
StartupOutcome watch_startup(GameProcess& game, const WindowSearch& search, StartupTiming timing);

/// The same with the limit counted from `start` instead of the call.
StartupOutcome watch_startup(GameProcess& game, const WindowSearch& search, StartupTiming timing,
                             std::chrono::steady_clock::time_point start);

/// What a launch hands to its watch: the started game and the launch's hold on the gate.
struct LaunchedGame {
  GameProcess game;
  SharedActivity activity;
};

/// The whole watch of one launch, run on a blocking worker: watches the desktop's windows (the
/// limit counted from the call, connecting included, and never waiting on the window system
/// past it), then
/// hands the game to the gate's list of running games whatever the outcome, and releases the
/// launch's hold last, so that an exclusive request never finds neither hold nor listed game.
StartupOutcome run_startup_watch(LaunchedGame launched, ActivityGate& gate, StartupTiming timing);

}  // namespace vk
