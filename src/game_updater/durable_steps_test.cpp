/*
 * Tests remove_files on real files in a scratch folder: one test records the fault points through
 * a hook and checks that every file, written or never created, passes its own point in order and
 * ends up gone; the other makes one deletion fail and checks the group's error text and that the
 * first file was still deleted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_updater/durable_steps.h"
#include "testing/fault_hooks.h"
#include "testing/scratch_dir.h"

namespace vk::testing {
namespace {

namespace fs = std::filesystem;

TEST(RemoveFiles, DeletesEveryFilePassingOneFaultPointEachInOrder) {
  ScratchDir scratch;
  std::vector<fs::path> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back(scratch / ("file-" + std::to_string(i)));
    // A file already gone counts as deleted, as with remove_file.
    if (i % 10 != 3) write_text(files.back(), "content " + std::to_string(i));
  }
  std::vector<std::string> steps;
  FaultHookScope hook([&](std::string_view step) { steps.emplace_back(step); });

  auto removed = remove_files(files, "backup.delete", "cannot clean update backup");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(steps, std::vector<std::string>(files.size(), "backup.delete"));
  for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;
}

TEST(RemoveFiles, AFileThatCannotBeDeletedFailsTheGroup) {
  ScratchDir scratch;
  write_text(scratch / "not-a-folder", "a file where a folder is expected");
  // The middle path runs through a regular file, so its deletion fails instead of counting as
  // already gone.
  const std::vector<fs::path> files = {scratch / "first", scratch / "not-a-folder" / "second", scratch / "third"};
  write_text(files[0], "content");
  write_text(files[2], "content");

  auto removed = remove_files(files, "backup.delete", "cannot clean update backup");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "Game update blocked: cannot clean update backup");
  EXPECT_FALSE(fs::exists(files[0]));
}

}  // namespace
}  // namespace vk::testing
