// The watch loop with real processes and a window search the test controls.
#include "game_startup/startup_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "game_startup/startup_timing.h"
#include "platform/process.h"
#include "testing/scratch_dir.h"
#include "testing/wait.h"
#include "testing/x_server.h"

namespace vk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr StartupTiming kQuick{400ms, 100ms};

class StartupWatch : public ::testing::Test {
 protected:
  /// Starts a shell script as the game.
  GameProcess start(std::string_view script) {
    const auto path = dir / ("game" + std::to_string(++m_scripts) + ".sh");
    testing::write_text(path, "#!/bin/sh\n" + std::string(script));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    auto child = platform::spawn_process({path, dir.path(), {"PATH=/usr/bin:/bin"}});
    EXPECT_TRUE(child) << child.error();
    m_started.push_back(child->pid());
    return GameProcess(std::move(*child));
  }

  ~StartupWatch() override {
    // Each game leads its own process group; end whatever a test left running.
    for (pid_t pid : m_started) ::kill(-pid, SIGKILL);
  }

  static void wait_until_exited(GameProcess& game) {
    testing::wait_until([&] { return !game.is_running(); });
  }

  testing::ScratchDir dir;

 private:
  int m_scripts = 0;
  std::vector<pid_t> m_started;
};

TEST_F(StartupWatch, EndsAtTheTimeLimitWhileTheGameRunsWithoutAWindow) {
  GameProcess game = start("exec sleep 30\n");
  int searches = 0;
  const auto begun = Clock::now();
  const auto outcome = watch_startup(
      game, [&](const auto&) { return ++searches, false; }, kQuick);
  EXPECT_EQ(outcome, StartupOutcome::still_starting);
  EXPECT_GE(Clock::now() - begun, kQuick.limit);
  // A first pass at once, then at most one per 100 ms sleep, the last one at the limit itself.
  EXPECT_GE(searches, 2);
  EXPECT_LE(searches, 5);
  EXPECT_TRUE(game.is_running()) << "the watch never ends the game";
}

TEST_F(StartupWatch, ReportsAnExitOnceEveryProcessOfTheGameEnded) {
  GameProcess game = start("exit 0\n");
  EXPECT_EQ(watch_startup(
                game, [](const auto&) { return false; }, kStartupTiming),
            StartupOutcome::exited);
}

TEST_F(StartupWatch, AWindowSeenInThePassThatFoundTheGameGoneStillCounts) {
  GameProcess game = start("exit 0\n");
  wait_until_exited(game);
  EXPECT_EQ(watch_startup(
                game, [](const auto&) { return true; }, kQuick),
            StartupOutcome::window_shown);
}

TEST_F(StartupWatch, LooksForWindowsOfTheProcessesAStarterLeftBehind) {
  GameProcess game = start("sleep 30 &\nexit 0\n");
  // The "window" belongs to the child the starter left: the search must see it tracked.
  const auto outcome = watch_startup(
      game, [&](const std::set<std::uint32_t>& tracked) { return tracked.size() > 1; }, {10s, 100ms});
  EXPECT_EQ(outcome, StartupOutcome::window_shown);
}

TEST_F(StartupWatch, HandsTheGameToTheGateWhateverTheOutcomeAndThenReleasesTheHold) {
  ActivityGate gate;
  auto hold = gate.enter_shared();
  ASSERT_TRUE(hold);
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  ::unsetenv("DISPLAY");  // no window system: the watch can only see the game end
  const auto outcome = run_startup_watch({start("exit 0\n"), std::move(*hold)}, gate, kQuick);
  if (display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);

  EXPECT_EQ(outcome, StartupOutcome::exited);
  EXPECT_EQ(gate.running_games(), 1u);
  EXPECT_EQ(gate.active_operations(), 0u);
  // The ended game leaves the list at the next exclusive request, which then goes ahead.
  EXPECT_TRUE(gate.enter_exclusive());
}

TEST_F(StartupWatch, AHungWindowSystemNeverHoldsTheWatchPastItsLimit) {
  // A private X server, stopped before the watch connects or while it is looking at windows.
  testing::XServer x;
  constexpr StartupTiming kOneSecond{1s, 100ms};
  for (const auto stop_after : {0ms, 300ms}) {
    SCOPED_TRACE(stop_after.count());
    ActivityGate gate;
    auto hold = gate.enter_shared();
    ASSERT_TRUE(hold);
    if (stop_after == 0ms) ::kill(x.pid(), SIGSTOP);
    const auto begun = Clock::now();
    auto watch = std::async(std::launch::async, [&, game = start("exec sleep 30\n"), hold = std::move(*hold)]() mutable {
      return run_startup_watch({std::move(game), std::move(hold)}, gate, kOneSecond);
    });
    if (stop_after > 0ms) {
      std::this_thread::sleep_for(stop_after);
      ::kill(x.pid(), SIGSTOP);
    }
    const auto ended = watch.wait_for(20s);
    ::kill(x.pid(), SIGCONT);
    ASSERT_EQ(ended, std::future_status::ready);
    EXPECT_EQ(watch.get(), StartupOutcome::still_starting);
    EXPECT_LT(Clock::now() - begun, kOneSecond.limit + 1s);
    EXPECT_EQ(gate.active_operations(), 0u) << "the launch's hold is released";
  }
}

TEST(StartupTiming, DevelopmentBuildsMayOnlyShortenTheLimit) {
  struct Case {
    const char* value;
    std::chrono::steady_clock::duration limit;
  };
  const Case cases[] = {{"250", 250ms}, {"90000", 45s}, {"0", 45s}, {"-5", 45s}, {"1s", 45s}, {"", 45s}};
  for (const Case& c : cases) {
    ::setenv("VARKHOLD_DEV_GAME_START_LIMIT_MS", c.value, 1);
    const StartupTiming timing = startup_timing();
    EXPECT_EQ(timing.limit, c.limit) << c.value;
    EXPECT_EQ(timing.poll_interval, 100ms);
  }
  ::unsetenv("VARKHOLD_DEV_GAME_START_LIMIT_MS");
  EXPECT_EQ(startup_timing().limit, 45s);
}

}  // namespace
}  // namespace vk
