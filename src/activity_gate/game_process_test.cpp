#include "activity_gate/game_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "testing/scratch_dir.h"
#include "testing/test_games.h"
#include "testing/wait.h"

namespace vk {
namespace {

using platform::ExitState;
using platform::ProcessEntry;

TEST(DecideRunning, FollowsDescendantsToAFixedPoint) {
  // 100 started 101, which started 102 (listed before its parent), which started 103.
  const std::vector<ProcessEntry> snapshot = {{103, 102, 1}, {102, 101, 1}, {101, 100, 1}, {7, 1, 7}};
  std::set<std::uint32_t> tracked = {100};
  EXPECT_TRUE(decide_running(ExitState::exited, 100, snapshot, tracked));
  EXPECT_EQ(tracked, (std::set<std::uint32_t>{100, 101, 102, 103}));
}

TEST(DecideRunning, CountsTheStartedProcessAliveUnlessItsExitWasSeen) {
  std::set<std::uint32_t> tracked = {100};
  EXPECT_TRUE(decide_running(ExitState::running, 100, {}, tracked));
  EXPECT_TRUE(decide_running(ExitState::unknown, 100, {}, tracked));
  EXPECT_FALSE(decide_running(ExitState::exited, 100, {{7, 1, 7}}, tracked));
}

TEST(DecideRunning, KeepsFollowingADescendantAfterItsParentExited) {
  std::set<std::uint32_t> tracked = {100};
  EXPECT_TRUE(decide_running(ExitState::running, 100, {{100, 1, 100}, {101, 100, 100}}, tracked));
  // The starter is gone and its child was handed to process 1.
  EXPECT_TRUE(decide_running(ExitState::exited, 100, {{101, 1, 100}}, tracked));
  EXPECT_FALSE(decide_running(ExitState::exited, 100, {{55, 1, 55}}, tracked));
}

TEST(DecideRunning, FindsDescendantsOfTheGamesSessionNeverSeenBefore) {
  // The starter spawned and exited between two polls: its child is known only by its session.
  std::set<std::uint32_t> tracked = {100};
  EXPECT_TRUE(decide_running(ExitState::exited, 100, {{101, 1, 100}, {102, 101, 100}}, tracked));
  EXPECT_TRUE(tracked.contains(102));
}

TEST(DecideRunning, NeverAdoptsAnOlderProcessWhoseParentIdWasReused) {
  // Windows keeps a dead parent's id in its children's entries and gives the id out again: the
  // game (100, started at 1000) now has the id an older program's long-gone parent had.
  std::set<std::uint32_t> tracked = {100};
  std::map<std::uint32_t, std::uint64_t> start_times;
  const std::vector<ProcessEntry> running = {{100, 1, 0, 1000}, {50, 100, 0, 400}, {101, 100, 0, 1200}};
  EXPECT_TRUE(decide_running(ExitState::running, 100, running, tracked, start_times));
  EXPECT_EQ(tracked, (std::set<std::uint32_t>{100, 101}));
  // Once the game and its real child are gone, the older program does not keep it "running".
  EXPECT_FALSE(decide_running(ExitState::exited, 100, {{50, 100, 0, 400}}, tracked, start_times));
}

TEST(GameProcess, FollowsARealStarterToTheGameItLeavesBehind) {
  testing::ScratchDir dir;
  auto child = platform::spawn_process(testing::starter_game(dir.path()));
  ASSERT_TRUE(child) << child.error();
  GameProcess game(std::move(*child));

  // Follow the starter until it has exited; the game keeps running on its own.
  std::optional<std::uint32_t> left_behind;
  ASSERT_TRUE(testing::wait_until([&] {
    game.is_running();
    return (left_behind = testing::left_behind_game(dir.path())).has_value();
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(game.is_running());
  EXPECT_NE(*left_behind, static_cast<std::uint32_t>(game.pid()));
  EXPECT_TRUE(game.tracked_pids().contains(*left_behind));

  testing::end_process(*left_behind);
  EXPECT_TRUE(testing::wait_until([&] { return !game.is_running(); }));
}

TEST(GameProcess, AProgramThatExitedIsNotRunning) {
  // On Windows its exit code is 259, which an exit test must not take for "still active".
  testing::ScratchDir dir;
  auto child = platform::spawn_process(testing::exiting_program(dir.path()));
  ASSERT_TRUE(child) << child.error();
  GameProcess game(std::move(*child));
  EXPECT_TRUE(testing::wait_until([&] { return !game.is_running(); }));
  EXPECT_FALSE(game.is_running());
}

}  // namespace
}  // namespace vk
