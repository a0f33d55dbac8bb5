#include "game_startup/startup_watch.h"

#include <algorithm>
#include <thread>

#include "game_startup/window_search.h"

namespace vk {

StartupOutcome watch_startup(GameProcess& game, const WindowSearch& search, StartupTiming timing) {
  return watch_startup(game, search, timing, std::chrono::steady_clock::now());
}

StartupOutcome watch_startup(GameProcess& game, const WindowSearch& search, StartupTiming timing,
                             std::chrono::steady_clock::time_point start) {
  while (true) {
    const bool running = game.is_running();
    if (search(game.tracked_pids())) return StartupOutcome::window_shown;
    if (!running) return StartupOutcome::exited;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= timing.limit) return StartupOutcome::still_starting;
    std::this_thread::sleep_for(std::min(timing.poll_interval, timing.limit - elapsed));
  }
}

StartupOutcome run_startup_watch(LaunchedGame launched, ActivityGate& gate, StartupTiming timing) {
  // The limit counts from here, connecting to the window system included; and no look at the
  // windows may wait on that system beyond it, or a stalled server would hold the launch's
  // hold on the gate for good.
  const auto start = std::chrono::steady_clock::now();
  platform::Desktop desktop = platform::Desktop::connect(start + timing.limit);
  const StartupOutcome outcome = watch_startup(
      launched.game, [&desktop](const std::set<std::uint32_t>& tracked) { return shows_window(desktop, tracked); },
      timing, start);
  gate.add_running_game(std::move(launched.game));
  { SharedActivity released = std::move(launched.activity); }
  return outcome;
}

}  // namespace vk
