/*
 * Exercises the gate: shared holds side by side and keeping the exclusive one out, release on
 * drop, an eight-thread stress run watching for overlap, and the running-game list fed with real
 * spawned processes, including a starter that leaves a child behind and an already-ended program.
 */
#include "activity_gate/activity_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/scratch_dir.h"
#include "testing/test_games.h"
#include "testing/wait.h"

namespace vk {
namespace {

// Turns a Result into its error text, or "granted" when it holds a value, so a refusal can be
// compared as a string.
std::string error_of(const auto& result) {
  return result ? std::string("granted") : result.error();
}

TEST(ActivityGate, SharedHoldsRunSideBySideAndKeepTheExclusiveOneOut) {
  ActivityGate gate;
  {
    auto a = gate.enter_shared();
    auto b = gate.enter_shared();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(gate.active_operations(), 2u);
    // With two live shared holds the refusal is the game-busy text, not the busy one, because no
    // exclusive hold exists yet.
    EXPECT_EQ(error_of(gate.enter_exclusive()), "UPDATER_GAME_BUSY");
  }
  EXPECT_EQ(gate.active_operations(), 0u);
  auto exclusive = gate.enter_exclusive();
  ASSERT_TRUE(exclusive);
  EXPECT_EQ(error_of(gate.enter_shared()), "UPDATER_BUSY");
  EXPECT_EQ(error_of(gate.enter_exclusive()), "UPDATER_BUSY");
}

TEST(ActivityGate, ExclusiveHoldIsReleasedWhenDropped) {
  ActivityGate gate;
  { auto exclusive = gate.enter_exclusive(); }
  EXPECT_TRUE(gate.enter_shared());
  EXPECT_TRUE(gate.enter_exclusive());
}

TEST(ActivityGate, ManyThreadsNeverSeeSharedAndExclusiveTogether) {
  ActivityGate gate;
  std::atomic<int> shared_inside{0};
  std::atomic<int> exclusive_inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // About one iteration in five asks for the exclusive hold; e.g. thread 3 does so at i = 2,
        // 7, 12.
        if ((t + i) % 5 == 0) {
          if (auto hold = gate.enter_exclusive()) {
            // A nonzero value from fetch_add means another exclusive holder was inside; a nonzero
            // shared count means a shared holder was.
            if (exclusive_inside.fetch_add(1) != 0 || shared_inside.load() != 0) overlap = true;
            exclusive_inside.fetch_sub(1);
          }
        } else if (auto hold = gate.enter_shared()) {
          shared_inside.fetch_add(1);
          if (exclusive_inside.load() != 0) overlap = true;
          shared_inside.fetch_sub(1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(gate.active_operations(), 0u);
  EXPECT_TRUE(gate.enter_exclusive());
}

GameProcess start_game(const platform::SpawnRequest& request) {
  auto child = platform::spawn_process(request);
  // A spawn failure ends the test through an exception carrying the platform's error text.
  if (!child) throw std::runtime_error(child.error());
  return GameProcess(std::move(*child));
}

TEST(ActivityGate, RunningGameBlocksTheExclusiveHoldUntilItAndItsChildEnd) {
  testing::ScratchDir dir;
  // A starter that leaves the real game (its child) running and exits.
  ActivityGate gate;
  GameProcess game = start_game(testing::starter_game(dir.path()));
  std::optional<std::uint32_t> left_behind;
  ASSERT_TRUE(testing::wait_until([&] {
    game.is_running();  // the start-up watch polls like this before the hand-over
    return (left_behind = testing::left_behind_game(dir.path())).has_value();
  }));
  gate.add_running_game(std::move(game));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the starter has exited by now

  // The starter itself is gone, but the left-behind child is among the game's tracked ids, so the
  // game still counts as running.
  EXPECT_EQ(error_of(gate.enter_exclusive()), "UPDATER_GAME_BUSY");
  EXPECT_EQ(gate.running_games(), 1u);

  testing::end_process(*left_behind);
  // Polled, because the child's end is seen only on a later snapshot; the request that succeeds
  // has also pruned the game.
  EXPECT_TRUE(testing::wait_until([&] { return gate.enter_exclusive().has_value(); }));
  EXPECT_EQ(gate.running_games(), 0u);
}

TEST(ActivityGate, PruningHappensEvenWhenTheRequestIsThenRefused) {
  testing::ScratchDir dir;
  ActivityGate gate;
  GameProcess ended = start_game(testing::exiting_program(dir.path()));
  ASSERT_TRUE(testing::wait_until([&] { return !ended.is_running(); }));
  gate.add_running_game(std::move(ended));
  auto shared = gate.enter_shared();
  // Refused because of the shared hold, yet the ended game was erased before that check.
  EXPECT_EQ(error_of(gate.enter_exclusive()), "UPDATER_GAME_BUSY");
  EXPECT_EQ(gate.running_games(), 0u);
}

}  // namespace
}  // namespace vk
