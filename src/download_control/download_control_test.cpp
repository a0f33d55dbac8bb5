/*
 * Exercises operation-id validation and the single slot of DownloadControl. The tests cover the
 * order of refusals in begin, emptying of the slot by a dropped handle, and cancellation by exact
 * id. They also cover how complete gates its commit, how a failed commit holds the slot until
 * finish, and how a cancel wakes a stop-token wait on another thread. A repeated race between
 * cancel and complete checks that exactly one of them wins.
 */
#include "download_control/download_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace vk {
namespace {

TEST(OperationId, AllowsOneTo128SafeCharacters) {
  EXPECT_TRUE(is_valid_operation_id("a"));
  EXPECT_TRUE(is_valid_operation_id("0f3c-Aa_9"));
  // 128 is the longest accepted length; the next line checks that 129 fails.
  EXPECT_TRUE(is_valid_operation_id(std::string(128, 'x')));
  EXPECT_FALSE(is_valid_operation_id(std::string(129, 'x')));
  EXPECT_FALSE(is_valid_operation_id(""));
  // Space, punctuation, a non-ASCII character, a newline and braces are all refused.
  for (const char* bad : {"a b", "a.b", "a/b", "é", "a\n", "{id}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_valid_operation_id(bad));
  }
}

TEST(DownloadControl, RefusesABadIdBeforeLookingAtTheSlot) {
  DownloadControl control;
  auto first = control.begin("one");
  ASSERT_TRUE(first);
  // The slot is taken, yet a malformed id still gets the invalid-id message, because validation
  // runs first.
  EXPECT_EQ(control.begin("bad id").error(), "Invalid download operation ID");
  EXPECT_EQ(control.begin("two").error(), "A download is already in progress");
  EXPECT_EQ(control.begin(std::nullopt).error(), "A download is already in progress");
}

TEST(DownloadControl, DroppingAnUnfinishedHandleEmptiesTheSlot) {
  DownloadControl control;
  { auto handle = control.begin("one"); }
  EXPECT_FALSE(control.is_busy());
  EXPECT_TRUE(control.begin("two"));
}

TEST(DownloadControl, CancelMatchesOnlyTheExactIdOfTheRunningOperation) {
  DownloadControl control;
  EXPECT_FALSE(control.cancel("one"));  // empty slot
  auto anonymous = control.begin(std::nullopt);
  // Even an empty string does not match an operation begun without an id.
  EXPECT_FALSE(control.cancel(""));
  EXPECT_FALSE(anonymous->is_cancelled());
  { auto drop = std::move(*anonymous); }

  auto handle = control.begin("one");
  // Matching is case-sensitive and does no trimming.
  EXPECT_FALSE(control.cancel("ONE"));
  EXPECT_FALSE(control.cancel("one "));
  EXPECT_TRUE(control.cancel("one"));
  EXPECT_TRUE(handle->is_cancelled());
  EXPECT_TRUE(handle->cancelled().stop_requested());
}

TEST(DownloadControl, CompleteRunsTheCommitUnlessCancelled) {
  DownloadControl control;
  auto handle = control.begin("one");
  bool committed = false;
  EXPECT_TRUE(handle->complete([&]() -> Result<void> {
    committed = true;
    return {};
  }));
  EXPECT_TRUE(committed);
  EXPECT_FALSE(control.is_busy());
  // complete already emptied the slot, so the cancel finds nothing.
  EXPECT_FALSE(control.cancel("one"));  // too late: the success stands

  auto second = control.begin("two");
  control.cancel("two");
  committed = false;
  EXPECT_EQ(second->complete([&]() -> Result<void> {
    committed = true;
    return {};
  }),
            Result<void>(fail("DOWNLOAD_CANCELLED")));
  EXPECT_FALSE(committed);
  // The operation was cancelled, so finish reports "DOWNLOAD_CANCELLED" instead of the 7 it was
  // given, and it frees the slot.
  EXPECT_EQ(second->finish(Result<int>(7)), Result<int>(fail("DOWNLOAD_CANCELLED")));
  EXPECT_FALSE(control.is_busy());
}

TEST(DownloadControl, FailedCommitKeepsTheSlotUntilFinish) {
  DownloadControl control;
  auto handle = control.begin("one");
  // The commit's own error comes back unchanged.
  EXPECT_EQ(handle->complete([]() -> Result<void> { return fail("Could not publish download: x"); }),
            Result<void>(fail("Could not publish download: x")));
  EXPECT_TRUE(control.is_busy());
  EXPECT_EQ(handle->finish(Result<int>(fail("Could not publish download: x"))),
            Result<int>(fail("Could not publish download: x")));
  EXPECT_FALSE(control.is_busy());
}

TEST(DownloadControl, CancelWakesAWaiterAtOnce) {
  DownloadControl control;
  auto handle = control.begin("op");
  std::mutex mutex;
  std::condition_variable_any wake;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    std::unique_lock lock(mutex);
    // The predicate is always false, so only a stop request on the operation's token can end this
    // wait.
    wake.wait(lock, handle->cancelled(), [] { return false; });
    woke = true;
  });
  // Gives the waiter time to block before the cancel.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(woke);
  EXPECT_TRUE(control.cancel("op"));
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(DownloadControl, CancelRacingCompleteEitherLandsBeforeOrNotAtAll) {
  // Many rounds, so that both orders of cancel and complete are likely to occur.
  for (int round = 0; round < 500; ++round) {
    DownloadControl control;
    auto handle = control.begin("op");
    std::atomic<bool> cancel_answer{false};
    std::thread canceller([&] { cancel_answer = control.cancel("op"); });
    bool committed = false;
    auto completed = handle->complete([&]() -> Result<void> {
      committed = true;
      return {};
    });
    canceller.join();
    // If complete won, the slot was already empty when cancel looked, so cancel answered false.
    // Otherwise the cancel landed first and the commit never ran.
    if (completed) {
      EXPECT_TRUE(committed);
      EXPECT_FALSE(cancel_answer) << "a cancel that answered true must stop the commit";
    } else {
      EXPECT_FALSE(committed);
      EXPECT_TRUE(cancel_answer);
      EXPECT_EQ(handle->finish(Result<int>(0)), Result<int>(fail("DOWNLOAD_CANCELLED")));
    }
  }
}

}  // namespace
}  // namespace vk
