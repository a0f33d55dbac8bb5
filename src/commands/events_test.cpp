/*
 * Pins the exact compact text of each progress payload, including key order and nulls, and checks
 * that PercentReporter reports each whole percent once, stops at 99 and stays silent without a
 * usable total.
 */
#include "commands/events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vk {
namespace {

TEST(ProgressEvents, KeepTheirKeyOrderAndSendNonFinitePercentsAsNull) {
  EXPECT_EQ(to_compact_text(game_download_progress("op-1", 5, 10, 50.0)),
            R"({"operation_id":"op-1","downloaded_bytes":5,"total_bytes":10,"percent":50.0})");
  EXPECT_EQ(to_compact_text(game_download_progress(std::nullopt, 0, std::nullopt, std::nullopt)),
            R"({"operation_id":null,"downloaded_bytes":0,"total_bytes":null,"percent":null})");
  EXPECT_EQ(to_compact_text(game_install_progress("x", "installing", std::numeric_limits<double>::infinity(), 1, 2)),
            R"({"operation_id":"x","phase":"installing","percent":null,"extracted_bytes":1,"total_bytes":2})");
  EXPECT_EQ(to_compact_text(game_update_progress(std::nullopt, "downloading", 1, 2, std::nan(""))),
            R"({"operation_id":null,"phase":"downloading","downloaded_bytes":1,"total_bytes":2,"percent":null})");
  // 18446744073709551615 is the largest 64-bit unsigned value; it must come out as the same
  // integer, with no rounding through a double.
  EXPECT_EQ(to_compact_text(launcher_update_progress("downloading", 18446744073709551615ULL, std::nullopt, 42.73)),
            R"({"phase":"downloading","downloaded_bytes":18446744073709551615,"total_bytes":null,"percent":42.73})");
}

// With steps of 3 out of 1000, each step is 0.3 percent, so no whole percent is skipped: wholes 0
// through 99 are each reported once, giving 100 reports.
TEST(PercentReporter, ReportsEachWholePercentOnceAndNeverPast99) {
  PercentReporter reporter;
  std::vector<double> reported;
  const std::uint64_t total = 1000;
  for (std::uint64_t done = 0; done <= total; done += 3) {
    if (auto p = reporter.next(done, total)) reported.push_back(*p);
  }
  // The loop stops at done 999, so this call covers done equal to total: the cap makes it 99,
  // already reported, so nothing is added.
  if (auto p = reporter.next(total, total)) reported.push_back(*p);
  ASSERT_FALSE(reported.empty());
  for (std::size_t i = 1; i < reported.size(); ++i) {
    EXPECT_GT(std::floor(reported[i]), std::floor(reported[i - 1]));
  }
  EXPECT_EQ(reported.back(), 99.0);
  EXPECT_EQ(reported.size(), 100u);
}

TEST(PercentReporter, StaysSilentWithoutAKnownTotal) {
  PercentReporter reporter;
  EXPECT_EQ(reporter.next(10, std::nullopt), std::nullopt);
  // A zero total must not be divided by; next returns nullopt before computing a percent.
  EXPECT_EQ(reporter.next(10, 0), std::nullopt);
}

}  // namespace
}  // namespace vk
