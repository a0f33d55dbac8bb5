// The dock's progress on a real session bus: a private dbus-daemon, the dock publishing on it,
// and a subscriber that receives the launcher-entry signals as a dock would.
#include "host/window/dock_progress.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "host/window/testdata/session_bus.h"
#include "testing/test_context.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DockListener;
using testing::PrivateBus;
using testing::Seen;

/// Runs the main loop until `done` or five seconds; whether it came.
bool pump_until(const std::function<bool()>& done) {
  // The comma operator runs one non-blocking iteration and a 1 ms sleep on each pass.
  const auto deadline = Clock::now() + 5s;
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  return done();
}

void pump_for(std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
}

// A download progress event for `operation`; nullopt sends it without a percent.
Json download(const char* operation, std::optional<double> percent) {
  return game_download_progress(std::string(operation), 0, 100, percent);
}

const std::string kUri(kLauncherEntryUri);

// With a 200 ms interval, 99 changes about 5 ms apart must be thinned out while the last state
// still arrives.
TEST(DockProgress, ShowsWorkAtAFewUpdatesASecondAndClearsItWhenTheWorkEnds) {
  PrivateBus bus;
  DockListener dock_side(bus.address());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  DockProgress dock(200ms);
  dock.find_session_bus();

  const auto started = Clock::now();
  dock.on_event(kGameDownloadProgress, download("d1", std::nullopt));
  for (int percent = 1; percent <= 99; ++percent) {
    dock.on_event(kGameDownloadProgress, download("d1", percent));
    pump_for(5ms);
  }
  dock.on_event(kGameDownloadProgress, download("d1", 100.0));
  // Waits for the final hidden signal that follows the 100% event.
  ASSERT_TRUE(pump_until([&] { return dock_side.count() > 0 && !dock_side.seen().back().visible; }));
  const auto elapsed = Clock::now() - started;

  const auto seen = dock_side.seen();
  ASSERT_GE(seen.size(), 2u);
  // One signal for the immediate first send, one per elapsed interval, and one of slack. For
  // example, 600 ms allows at most 5.
  EXPECT_LE(seen.size(), 2u + static_cast<std::size_t>(elapsed / 200ms)) << "one signal per interval at most";
  double last = 0;
  // Every signal but the last is visible, rises strictly and stays at or below 0.99.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].app_uri, kUri);
    EXPECT_TRUE(seen[i].visible);
    EXPECT_GT(seen[i].progress, last);
    EXPECT_LE(seen[i].progress, 0.99);
    last = seen[i].progress;
  }
  // The finished work hides the entry, sent as progress 0 and not visible.
  EXPECT_EQ(seen.back(), (Seen{kUri, 0.0, false}));
}

TEST(DockProgress, CombinesConcurrentWorkAndClearsWhenACommandFailsWithoutAnEvent) {
  PrivateBus bus;
  DockListener dock_side(bus.address());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // A zero interval sends every change at once, so each step should add exactly one signal.
  DockProgress dock(0ms);
  dock.find_session_bus();
  // Events arrive as the window program delivers them: through the page's channel, from any
  // thread, onto the main loop.
  testing::CollectingEvents page;
  MainThreadQueue main_thread;
  DockedEvents events(page, dock, main_thread);
  std::size_t expected = 0;
  // Each act is expected to add one signal, and the main loop is pumped until the dock side has
  // seen it.
  auto step = [&](auto act) {
    act();
    ++expected;
    ASSERT_TRUE(pump_until([&] { return dock_side.count() >= expected; }));
  };

  // The expected trace: 50% gives 0.5, and install 10% alongside it gives the mean 0.3. Once d1's
  // command ends, only the install's 0.1 is left.
  step([&] { events.emit(kGameDownloadProgress, download("d1", 50.0)); });
  step([&] {
    events.emit(kGameInstallProgress, game_install_progress(std::string("i1"), "installing", 10.0, 10, 100));
  });
  // The download fails: no event says so, its answer does.
  step([&] { dock.on_command_finished("download_game", Json("d1")); });
  // Not a step: an update that is only checking is expected to send no signal.
  events.emit(kGameUpdateProgress, game_update_progress(std::string("u1"), "checking", 0, 0, std::nullopt));
  step([&] {
    // The install completing hides the entry, even though u1 is still checking without a percent.
    events.emit(kGameInstallProgress, game_install_progress(std::string("i1"), "complete", 100.0, 100, 100));
  });
  step([&] { events.emit(kGameUpdateProgress, game_update_progress(std::string("u1"), "downloading", 40, 100, 40.0)); });
  // Verifying and installing the update carry no percent: what was reached stays shown.
  events.emit(kGameUpdateProgress, game_update_progress(std::string("u1"), "installing", 40, 100, std::nullopt));
  // The update command's answer ends u1 and hides the entry.
  step([&] { dock.on_command_finished("apply_game_update", Json("u1")); });

  EXPECT_EQ(dock_side.seen(), (std::vector<Seen>{{kUri, 0.5, true},
                                                  {kUri, 0.3, true},
                                                  {kUri, 0.1, true},
                                                  {kUri, 0.0, false},
                                                  {kUri, 0.4, true},
                                                  {kUri, 0.0, false}}));
  // Six events went through DockedEvents; the two on_command_finished calls bypass the page.
  EXPECT_EQ(page.events().size(), 6u) << "the page still receives every event";
}

TEST(MainThreadQueue, AQueueGoneBeforeItsTurnLeavesNothingBehindOnTheMainLoop) {
  bool ran = false;
  {
    MainThreadQueue queue;
    // The queue is destroyed before the main loop runs, so the posted task must never run.
    queue.post([&] { ran = true; });
  }
  pump_for(20ms);
  EXPECT_FALSE(ran);
}

TEST(DockProgress, AFinishedSearchForTheBusNeverReachesADockThatIsGone) {
  PrivateBus bus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  {
    DockProgress dock(0ms);
    dock.find_session_bus();
    // The main loop is not pumped here, so the callback is still pending when the dock is
    // destroyed.
    std::this_thread::sleep_for(200ms);  // the connection is made meanwhile, its callback not yet run
  }
  // The pending callback runs now and must see the cancellation instead of touching the freed
  // dock.
  pump_for(100ms);
}

TEST(DockProgress, WithoutASessionBusTheWorkGoesOnUnseen) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varkhold-test-bus", 1);
  DockProgress dock(0ms);
  dock.find_session_bus();
  // With no bus, publish returns early, and the test passes if nothing breaks.
  dock.on_event(kGameDownloadProgress, download("d1", 50.0));
  pump_for(50ms);
  dock.on_event(kGameDownloadProgress, download("d1", 100.0));
  pump_for(20ms);
}

}  // namespace
}  // namespace vk
