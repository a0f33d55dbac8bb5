#include "game_updater/known_digests.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "game_updater/targets.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

using testing::ScratchDir;
using testing::write_text;

/// Sets a file's modification time back to `time`.
void restore_time(const std::filesystem::path& path, std::filesystem::file_time_type time) {
  std::error_code error;
  std::filesystem::last_write_time(path, time, error);
  ASSERT_FALSE(error) << error.message();
}

// A remembered digest is only ever answered for the very bytes it was computed from: every
// change a program can make, even one that keeps the size and puts the modification time back,
// is noticed.
TEST(KnownDigests, NeverAnswersForContentThatChanged) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
  };
  const Case cases[] = {
      {"left alone", [](const auto&) {}},
      {"rewritten in place, same size, old times put back",
       [](const auto& path) {
         const auto modified = std::filesystem::last_write_time(path);
         write_text(path, "second content");
         restore_time(path, modified);
       }},
      {"replaced by another file of the same size and times",
       [](const auto& path) {
         const auto modified = std::filesystem::last_write_time(path);
         const auto other = path.parent_path() / "other";
         write_text(other, "second content");
         restore_time(other, modified);
         std::filesystem::rename(other, path);
       }},
      {"emptied", [](const auto& path) { std::filesystem::resize_file(path, 0); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir;
    const auto path = dir / "file";
    write_text(path, "first content!");
    // With no quiet period asked for, the file is remembered as soon as a clock tick has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    KnownDigests digests(std::chrono::nanoseconds(0));
    ASSERT_EQ(digests.hash(path), hash_file_without_links(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    test.change(path);
    EXPECT_EQ(digests.hash(path), hash_file_without_links(path));
  }
}

TEST(KnownDigests, FailsAsHashingDoes) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "folder");
  ASSERT_TRUE(testing::make_folder_link(dir / "link", dir / "folder"));
  KnownDigests digests;
  for (const char* name : {"missing", "folder", "link"}) {
    SCOPED_TRACE(name);
    const auto answer = digests.hash(dir / name);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer, hash_file_without_links(dir / name));
  }
}

}  // namespace
}  // namespace vk
