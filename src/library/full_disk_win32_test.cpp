// Season downloads and installations on a full disk, on Windows. The Linux tests make the full
// disk a real one (a small tmpfs mounted for the test); a Windows program under Wine cannot
// mount one, and Wine's drives are the Linux side's folders, so the case is left to a Windows
// machine, where a small virtual disk would stand in.
#include <gtest/gtest.h>

#include "testing/wine.h"

namespace vk {
namespace {

TEST(SeasonOnAFullDisk, IsCheckedOnLinuxAndOnAWindowsMachine) {
  GTEST_SKIP() << (testing::running_under_wine()
                       ? "under Wine no small disk of its own can be mounted for the test; the Linux tests cover "
                         "the full disk, a Windows machine with a small virtual disk is needed here"
                       : "needs a small virtual disk of its own, which this test does not make yet");
}

}  // namespace
}  // namespace vk
