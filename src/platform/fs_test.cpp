/*
 * Tests the POSIX file functions in scratch folders: look_up with and without following links,
 * ReadableFile reads, remove_file, the renameat2 fallback, canonical_path and atomic writes. Error
 * texts are compared word for word with the system's messages and errno numbers.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <span>
#include <string>

#include "platform/readable_file.h"
#include "testing/scratch_dir.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

TEST(LookUp, TellsLinksApartOnlyWhenNotFollowing) {
  testing::ScratchDir dir;
  testing::write_text(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "folder", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");

  EXPECT_EQ(look_up(dir / "file", Links::dont_follow), Result<FileKind>(FileKind::regular));
  EXPECT_EQ(look_up(dir / "folder", Links::dont_follow), Result<FileKind>(FileKind::directory));
  EXPECT_EQ(look_up(dir / "link", Links::dont_follow), Result<FileKind>(FileKind::symlink));
  EXPECT_EQ(look_up(dir / "link", Links::follow), Result<FileKind>(FileKind::directory));
  // A dangling link that is followed is missing, but not followed it is still a symlink.
  EXPECT_EQ(look_up(dir / "dangling", Links::follow), Result<FileKind>(FileKind::missing));
  EXPECT_EQ(look_up(dir / "dangling", Links::dont_follow), Result<FileKind>(FileKind::symlink));
  EXPECT_EQ(look_up(dir / "missing", Links::follow), Result<FileKind>(FileKind::missing));
  // A path under a regular file fails with ENOTDIR, which look_up reports as missing rather than
  // as an error.
  EXPECT_EQ(look_up(dir / "file" / "below", Links::follow), Result<FileKind>(FileKind::missing));
}

TEST(ReadableFile, ReadsInTurnAndAtOffsetsAndRefusesALinkWhenNotFollowing) {
  testing::ScratchDir dir;
  testing::write_text(dir / "file", "0123456789");
  fs::create_symlink(dir / "file", dir / "link");
  auto file = ReadableFile::open(dir / "file", Links::dont_follow);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size(), Result<std::uint64_t>(10));
  EXPECT_EQ(file->is_regular(), Result<bool>(true));
  std::string middle(4, '\0');
  ASSERT_TRUE(file->read_exactly_at(3, std::as_writable_bytes(std::span(middle))));
  EXPECT_EQ(middle, "3456");
  std::string tail(4, '\0');
  // From offset 8 only two of the four bytes exist, so read_exactly_at fails instead of returning
  // a short read.
  EXPECT_EQ(file->read_exactly_at(8, std::as_writable_bytes(std::span(tail))).error(), "Premature end of file");
  std::string all(16, '\0');
  // Reading in turn starts at the first byte even after the positioned reads, and gives the 10
  // bytes there are of the 16 asked for.
  EXPECT_EQ(file->read(std::as_writable_bytes(std::span(all))), Result<std::size_t>(10));
  EXPECT_EQ(all.substr(0, 10), "0123456789");

  // Without following, the link is refused with the system's ELOOP message.
  EXPECT_EQ(ReadableFile::open(dir / "link", Links::dont_follow).error(),
            "Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(ReadableFile::open(dir / "link", Links::follow));
}

TEST(RemoveFile, DeletesAFileOrALinkItselfAndRefusesAFolder) {
  testing::ScratchDir dir;
  testing::write_text(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "folder", dir / "link");
  ASSERT_TRUE(remove_file(dir / "file"));
  // Removing the link unlinks the link itself; the folder it points to is checked below and still
  // exists.
  ASSERT_TRUE(remove_file(dir / "link"));
  EXPECT_TRUE(remove_file(dir / "file")) << "nothing there is success";
  EXPECT_EQ(look_up(dir / "file", Links::dont_follow), Result<FileKind>(FileKind::missing));
  EXPECT_EQ(look_up(dir / "link", Links::dont_follow), Result<FileKind>(FileKind::missing));
  EXPECT_EQ(look_up(dir / "folder", Links::dont_follow), Result<FileKind>(FileKind::directory));
  // unlink refuses a folder with an error other than ENOENT, so remove_file fails.
  EXPECT_FALSE(remove_file(dir / "folder"));
}

TEST(RenameWithoutReplacing, FallsBackWhereTheFileSystemLacksTheFlag) {
  testing::ScratchDir dir;
  // Imitates a file system without RENAME_NOREPLACE, so plain rename is used.
  const auto refused = [](int, const char*, int, const char*, unsigned) -> int {
    errno = EINVAL;
    return -1;
  };
  // Each pass rebuilds the folders, once with the real renameat2 and once with the refusing call.
  for (const Renameat2Call call : {static_cast<Renameat2Call>(::renameat2), static_cast<Renameat2Call>(refused)}) {
    fs::remove_all(dir / "from");
    fs::remove_all(dir / "to");
    fs::remove_all(dir / "taken");
    testing::write_text(dir / "from" / "file", "new");
    testing::write_text(dir / "taken" / "file", "old");

    ASSERT_TRUE(rename_without_replacing(dir / "from", dir / "to", call));
    EXPECT_EQ(testing::read_text(dir / "to" / "file"), "new");
    // A folder with something in it is never replaced, with the flag or without.
    EXPECT_FALSE(rename_without_replacing(dir / "to", dir / "taken", call));
    EXPECT_EQ(testing::read_text(dir / "taken" / "file"), "old");
    EXPECT_EQ(testing::read_text(dir / "to" / "file"), "new");
  }
}

TEST(CanonicalPath, ResolvesLinksAndDots) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "a" / "b");
  fs::create_symlink(dir / "a", dir / "l");
  auto canonical = canonical_path(dir / "l" / "b" / ".." / "b");
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(*canonical, *canonical_path(dir / "a" / "b"));
  EXPECT_EQ(canonical_path(dir / "nope"), Result<fs::path>(fail("No such file or directory (os error 2)")));
}

TEST(AtomicWrite, ReplacesContentAndLeavesNoTemporaryFile) {
  testing::ScratchDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "s.json", "one"));
  ASSERT_TRUE(write_file_atomically(dir / "s.json", "two"));
  EXPECT_EQ(testing::read_text(dir / "s.json"), "two");
  // One entry left means the temporary was renamed away each time, not left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, LeavesTheOldContentWhenTheFolderIsReadOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  testing::ScratchDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "s.json", "one"));
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // With the folder read-only the temporary cannot be created, so the write fails at its first
  // open and s.json keeps its content.
  auto result = write_file_atomically(dir / "s.json", "two");
  // Permissions are put back before any expectation, so a failing check cannot leave the folder
  // read-only.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(result, Result<void>(fail("Permission denied (os error 13)")));
  EXPECT_EQ(testing::read_text(dir / "s.json"), "one");
}

}  // namespace
}  // namespace vk::platform
