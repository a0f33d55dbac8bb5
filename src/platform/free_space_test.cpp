/*
 * Tests free space measurement on a tmpfs of 1 << 20 bytes mounted inside a scratch folder,
 * reached both directly and through a folder link.
 */
#include "platform/free_space.h"

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"
#include "testing/tmpfs_mount.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

TEST(FreeSpace, MeasuresTheFileSystemMountedWhereTheFolderWillBe) {
  testing::ScratchDir scratch;
  VK_MOUNT_TMPFS_OR_SKIP(disk, scratch / "mounted", 1 << 20);
  fs::create_directory_symlink(disk.path(), scratch / "link");

  // A folder not made yet is measured at its nearest existing parent, through links, on the
  // file system mounted there rather than the one above it.
  for (const fs::path& start : {disk / "Games" / "Varkhold", scratch / "link" / "Games"}) {
    SCOPED_TRACE(start.string());
    const auto space = free_space_for(start);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->folder, fs::canonical(disk.path()));
    EXPECT_EQ(space->available_bytes, std::uint64_t{1} << 20);
    EXPECT_EQ(space->block_size, 4096u);
  }
  // After fill(8192) exactly 8192 bytes are expected to be left, so require_free_space passes at
  // that amount and fails one byte above it, with the message shown.
  disk.fill(8192);
  EXPECT_EQ(free_space_for(disk.path())->available_bytes, 8192u);

  EXPECT_TRUE(require_free_space(disk / "Games", 8192));
  EXPECT_EQ(require_free_space(disk / "Games", 8193).error(),
            "Not enough free space in " + fs::canonical(disk.path()).string() +
                ": 8193 bytes needed, 8192 bytes free");
}

TEST(FreeSpace, CountsFilesInWholeBlocks) {
  const struct {
    std::vector<std::uint64_t> sizes;
    std::uint64_t block;
    std::uint64_t taken;
  } cases[] = {
      {{}, 4096, 0},
      {{0, 1, 4096, 4097}, 4096, 0 + 4096 + 4096 + 8192},
      {{10, 20}, 1, 30},
      {{UINT64_MAX - 1, 10}, 4096, UINT64_MAX},
  };
  // Each file rounds up to whole blocks: 4097 bytes at 4096 take 8192, and zero bytes take none. A
  // sum past UINT64_MAX is expected to stop at UINT64_MAX rather than wrap.
  for (const auto& c : cases) EXPECT_EQ(space_for_files(c.sizes, c.block), c.taken);
}

}  // namespace
}  // namespace vk::platform
