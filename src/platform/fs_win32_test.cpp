// The file functions on Windows (run under Wine in ./test): links and junctions, long and
// non-ASCII names, read-only files, and files another program holds open for a moment.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <thread>

#include "platform/free_space.h"
#include "platform/fs.h"
#include "platform/readable_file.h"
#include "platform/user_folders.h"
#include "platform/utf8_path.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

// Makes a folder link at `link`, or skips the test with the reason when testing::make_folder_link
// cannot. The do-while lets the macro stand as one statement, even after an if.
#define VK_FOLDER_LINK_OR_SKIP(link, target)                                      \
  do {                                                                            \
    if (auto made = testing::make_folder_link(link, target); !made) {             \
      GTEST_SKIP() << "no folder link can be made here: " << made.error();        \
    }                                                                             \
  } while (false)

/// Holds a file open the way a scanner does (no sharing of delete or write), for a while.
class HeldOpen {
 public:
  // Opens for reading while sharing reading only, so deleting, renaming or writing over the file
  // meets a sharing violation until the handle closes.
  explicit HeldOpen(const fs::path& path)
      : m_file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    // The closer thread is joined before the handle is closed here, so release never runs on two
    // threads at once.
    if (m_closer.joinable()) m_closer.join();
    release();
  }
  bool valid() const { return m_file != INVALID_HANDLE_VALUE; }
  /// Lets go after `delay`, from another thread, while the caller is already retrying.
  void release_after(std::chrono::milliseconds delay) {
    // The thread captures this, so the object must outlive the delay; the destructor's join keeps
    // that true.
    m_closer = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      release();
    });
  }

 private:
  void release() {
    if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
    // The handle is marked closed so that a second release, from the destructor after the thread,
    // does nothing.
    m_file = INVALID_HANDLE_VALUE;
  }
  HANDLE m_file;
  std::thread m_closer;
};

void make_read_only(const fs::path& path) {
  // Replaces every attribute with read-only. A failed ASSERT_TRUE in a void helper ends only this
  // helper, not the test.
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

TEST(LookUp, TellsFilesFoldersAndMissingEntriesApart) {
  testing::ScratchDir dir;
  testing::write_text(dir / "file", "x");
  fs::create_directory(dir / "folder");
  // Both link modes must agree where no link is involved.
  for (const Links links : {Links::follow, Links::dont_follow}) {
    EXPECT_EQ(look_up(dir / "file", links), Result<FileKind>(FileKind::regular));
    EXPECT_EQ(look_up(dir / "folder", links), Result<FileKind>(FileKind::directory));
    EXPECT_EQ(look_up(dir / "missing", links), Result<FileKind>(FileKind::missing));
    EXPECT_EQ(look_up(dir / "missing" / "below", links), Result<FileKind>(FileKind::missing));
    // A file used as a parent must count as missing too, through one of the errors look_up maps to
    // missing.
    EXPECT_EQ(look_up(dir / "file" / "below", links), Result<FileKind>(FileKind::missing));
  }
}

TEST(LookUp, SeesAFolderLinkOnlyWhenNotFollowing) {
  testing::ScratchDir dir;
  fs::create_directory(dir / "folder");
  VK_FOLDER_LINK_OR_SKIP(dir / "link", dir / "folder");
  EXPECT_EQ(look_up(dir / "link", Links::dont_follow), Result<FileKind>(FileKind::symlink));
  // When followed, the link reads as the folder it points to.
  EXPECT_EQ(look_up(dir / "link", Links::follow), Result<FileKind>(FileKind::directory));
}

TEST(CanonicalPath, ResolvesLinksAndDotsWithoutTheLongPathPrefix) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "a" / "b");
  const auto plain = canonical_path(dir / "a" / "b" / ".." / "b");
  ASSERT_TRUE(plain) << plain.error();
  // The long path prefix must not come back in the result.
  EXPECT_FALSE(plain->native().starts_with(LR"(\\?\)")) << plain->string();
  EXPECT_TRUE(plain->is_absolute());
  // The system's own words ("The system cannot find the file specified." on Windows).
  EXPECT_EQ(canonical_path(dir / "nope").error(), os_error_text(ERROR_FILE_NOT_FOUND));
  // System messages end with a period, and the trimming leaves it just before the number.
  EXPECT_TRUE(os_error_text(ERROR_FILE_NOT_FOUND).ends_with(". (os error 2)")) << os_error_text(ERROR_FILE_NOT_FOUND);

  // The link resolution is checked only where a folder link can be made; otherwise that part is
  // passed over without a skip.
  if (testing::make_folder_link(dir / "l", dir / "a")) {
    EXPECT_EQ(canonical_path(dir / "l" / "b"), plain);
  }
}

TEST(Names, PathsPast260CharactersAndNonAsciiNamesWork) {
  testing::ScratchDir dir;
  // The core's text is UTF-8: the name must reach Windows as these characters.
  const std::string name = reinterpret_cast<const char*>(u8"Säson ✓ 𝄞");
  fs::path deep = dir.path() / path_from_utf8(name);
  while (deep.native().size() < 300) deep /= std::string(40, 'd');
  const fs::path file = deep / "game.exe";

  // The folders are made with the long path prefix, which lets CreateDirectoryW reach past
  // MAX_PATH.
  ASSERT_TRUE(::CreateDirectoryW((LR"(\\?\)" + (dir.path() / path_from_utf8(name)).native()).c_str(), nullptr));
  // The UTF-8 name must arrive as these exact code points; the last one lies outside the BMP, so
  // it takes a surrogate pair.
  EXPECT_EQ((dir.path() / path_from_utf8(name)).filename().native(), L"S\u00e4son \u2713 \U0001D11E");
  // Each step adds one 40-character folder, the same sequence that built deep, so the loop ends
  // exactly at deep.
  for (fs::path step = dir.path() / path_from_utf8(name); step != deep;) {
    step /= std::string(40, 'd');
    ASSERT_TRUE(::CreateDirectoryW((LR"(\\?\)" + step.native()).c_str(), nullptr));
  }
  ASSERT_TRUE(write_file_atomically(file, "one"));
  // The second write replaces an existing file, so the rename over a target is exercised at this
  // length.
  ASSERT_TRUE(write_file_atomically(file, "two"));
  EXPECT_EQ(read_file(file), Result<std::string>("two"));
  EXPECT_EQ(look_up(file, Links::dont_follow), Result<FileKind>(FileKind::regular));
  // The canonical path is taken before the tree is removed, and checked at the end so that Wine's
  // limit can skip only that part.
  const auto canonical = canonical_path(file);

  ASSERT_TRUE(rename_without_replacing(file, deep / "moved.exe"));
  EXPECT_EQ(look_up(deep / "moved.exe", Links::dont_follow), Result<FileKind>(FileKind::regular));
  ASSERT_TRUE(remove_tree(dir.path() / path_from_utf8(name)));
  EXPECT_EQ(look_up(dir.path() / path_from_utf8(name), Links::dont_follow), Result<FileKind>(FileKind::missing));

  if (!canonical && testing::running_under_wine()) {
    GTEST_SKIP() << "Wine's GetFinalPathNameByHandleW gives no path past 260 characters (" << canonical.error() << ")";
  }
  ASSERT_TRUE(canonical) << canonical.error();
  EXPECT_EQ(canonical->filename(), "game.exe");
  // The non-ASCII folder name must come back intact, as UTF-8, inside the canonical path.
  EXPECT_NE(utf8_of(*canonical).find(name), std::string::npos) << utf8_of(*canonical);
}

TEST(AtomicWrite, ReplacesContentAndLeavesNoTemporaryFile) {
  testing::ScratchDir dir;
  ASSERT_TRUE(write_file_atomically(dir / "s.json", "one"));
  // A read-only target must still be replaced, which rests on rename_replacing making it writable
  // first.
  make_read_only(dir / "s.json");
  ASSERT_TRUE(write_file_atomically(dir / "s.json", "two"));
  EXPECT_EQ(testing::read_text(dir / "s.json"), "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(RenameWithoutReplacing, NeverReplacesAnything) {
  testing::ScratchDir dir;
  testing::write_text(dir / "from" / "file", "new");
  testing::write_text(dir / "taken" / "file", "old");
  testing::write_text(dir / "a.txt", "a");
  testing::write_text(dir / "b.txt", "b");
  // Neither a folder nor a file is replaced: a taken name of either kind fails.
  EXPECT_FALSE(rename_without_replacing(dir / "from", dir / "taken"));
  EXPECT_FALSE(rename_without_replacing(dir / "a.txt", dir / "b.txt"));
  EXPECT_EQ(testing::read_text(dir / "b.txt"), "b");
  // A free name succeeds and moves the folder with its content.
  ASSERT_TRUE(rename_without_replacing(dir / "from", dir / "to"));
  EXPECT_EQ(testing::read_text(dir / "to" / "file"), "new");
}

TEST(RemoveTree, DeletesReadOnlyFilesAndNeverWalksIntoALink) {
  testing::ScratchDir dir;
  testing::write_text(dir / "outside" / "precious", "keep");
  testing::write_text(dir / "tree" / "sub" / "data.pak", "x");
  testing::write_text(dir / "tree" / "game.exe", "x");
  make_read_only(dir / "tree" / "game.exe");
  make_read_only(dir / "tree" / "sub" / "data.pak");
  // Whether a link could be made decides, below, whether the not-walked check means anything.
  const bool linked = testing::make_folder_link(dir / "tree" / "sub" / "link", dir / "outside").has_value();

  const auto removed = remove_tree(dir / "tree");
  // Whatever happened to the tree, the link's target must be intact.
  EXPECT_EQ(testing::read_text(dir / "outside" / "precious"), "keep");
  if (linked && !removed && testing::running_under_wine()) {
    // Wine cannot delete a Unix link at all: the tree stays, and what the link points to is
    // untouched, which is what matters. Windows removes the link with the tree.
    GTEST_SKIP() << "Wine cannot delete a link (" << removed.error() << "); its target was left alone";
  }
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(look_up(dir / "tree", Links::dont_follow), Result<FileKind>(FileKind::missing));
  // A second call on the vanished tree succeeds through remove_entry's missing case.
  EXPECT_TRUE(remove_tree(dir / "tree")) << "nothing there is success";
  // The skip comes last, so the deletion is still checked when no link could be made.
  if (!linked) GTEST_SKIP() << "removed the tree, but no folder link could be made to check it is not walked";
}

TEST(RemoveTree, RemovesALinkItselfAndLeavesItsTarget) {
  testing::ScratchDir dir;
  testing::write_text(dir / "outside" / "precious", "keep");
  VK_FOLDER_LINK_OR_SKIP(dir / "link", dir / "outside");
  // remove_tree on a link goes to remove_link, which deletes the link by name and never what it
  // points to.
  const auto removed = remove_tree(dir / "link");
  EXPECT_EQ(testing::read_text(dir / "outside" / "precious"), "keep");
  if (!removed && testing::running_under_wine()) {
    GTEST_SKIP() << "Wine cannot delete a link (" << removed.error() << "); its target was left alone";
  }
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(look_up(dir / "link", Links::dont_follow), Result<FileKind>(FileKind::missing));
}

TEST(BusyFiles, ChangesWaitBrieflyForAHandleAnotherProgramHolds) {
  const struct {
    const char* name;
    // Each case takes the scratch folder and returns the change's result.
    Result<void> (*change)(const testing::ScratchDir&);
  } cases[] = {
      {"replace it", [](const testing::ScratchDir& d) { return rename_replacing(d / "new", d / "held"); }},
      {"move it", [](const testing::ScratchDir& d) { return rename_without_replacing(d / "held", d / "moved"); }},
      {"delete it", [](const testing::ScratchDir& d) { return remove_tree(d / "held"); }},
      {"delete the file", [](const testing::ScratchDir& d) { return remove_file(d / "held"); }},
      {"write over it", [](const testing::ScratchDir& d) { return write_file_atomically(d / "held", "new"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, so no case sees another's leftovers.
    testing::ScratchDir dir;
    testing::write_text(dir / "held", "old");
    testing::write_text(dir / "new", "new");
    HeldOpen held(dir / "held");
    ASSERT_TRUE(held.valid());
    // The handle is let go 300 ms after the change starts, so the change succeeds only if it keeps
    // retrying that long.
    held.release_after(std::chrono::milliseconds(300));
    const auto changed = c.change(dir);
    EXPECT_TRUE(changed) << changed.error();
  }
}

TEST(BusyFiles, AHandleHeldForGoodFailsTheChangeAfterTheRetries) {
  testing::ScratchDir dir;
  testing::write_text(dir / "held", "old");
  testing::write_text(dir / "new", "new");
  HeldOpen held(dir / "held");
  ASSERT_TRUE(held.valid());
  // Held for the whole test, the file outlasts every retry, so the replace must fail.
  const auto replaced = rename_replacing(dir / "new", dir / "held");
  ASSERT_FALSE(replaced);
  // Windows says sharing violation (32) or access denied (5); Wine says access denied.
  EXPECT_TRUE(replaced.error().ends_with("(os error 5)") || replaced.error().ends_with("(os error 32)"))
      << replaced.error();
  // The source stays in place after the failed move.
  EXPECT_EQ(testing::read_text(dir / "new"), "new");
}

TEST(RemoveFile, DeletesAReadOnlyFileRefusesAFolderAndTakesNothingThereAsDone) {
  testing::ScratchDir dir;
  testing::write_text(dir / "game.exe", "x");
  make_read_only(dir / "game.exe");
  // The read-only flag is cleared first, since DeleteFileW refuses a read-only file.
  ASSERT_TRUE(remove_file(dir / "game.exe"));
  EXPECT_EQ(look_up(dir / "game.exe", Links::dont_follow), Result<FileKind>(FileKind::missing));
  EXPECT_TRUE(remove_file(dir / "game.exe")) << "nothing there is success";
  fs::create_directory(dir / "folder");
  // DeleteFileW does not remove folders, so remove_file fails and the folder stays.
  EXPECT_FALSE(remove_file(dir / "folder"));
  EXPECT_EQ(look_up(dir / "folder", Links::dont_follow), Result<FileKind>(FileKind::directory));
}

TEST(ReadableFile, ReadsInTurnAndAtOffsetsUnderANonAsciiName) {
  testing::ScratchDir dir;
  // The name is given as escaped UTF-8 bytes, so the test depends on path_from_utf8 turning them
  // into the right wide name.
  const fs::path name = dir.path() / path_from_utf8("Saison \xc3\xa9t\xc3\xa9 \xe5\xa4\x8f.zip");
  testing::write_text(name, "0123456789");
  auto file = ReadableFile::open(name, Links::dont_follow);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size(), Result<std::uint64_t>(10));
  EXPECT_EQ(file->is_regular(), Result<bool>(true));
  std::string middle(4, '\0');
  ASSERT_TRUE(file->read_exactly_at(3, std::as_writable_bytes(std::span(middle))));
  EXPECT_EQ(middle, "3456");
  std::string tail(4, '\0');
  EXPECT_EQ(file->read_exactly_at(8, std::as_writable_bytes(std::span(tail))).error(), "Premature end of file");
  // rewind is called before reading in turn, so the ten bytes come from the start.
  ASSERT_TRUE(file->rewind());
  std::string all(16, '\0');
  EXPECT_EQ(file->read(std::as_writable_bytes(std::span(all))), Result<std::size_t>(10));
  EXPECT_EQ(all.substr(0, 10), "0123456789");
  // At the end of the file, a read returns 0 rather than failing.
  EXPECT_EQ(file->read(std::as_writable_bytes(std::span(all))), Result<std::size_t>(0));

  fs::create_directory(dir / "folder");
  // Opened with no link mode given, a folder and a missing name are both refused.
  EXPECT_FALSE(ReadableFile::open(dir / "folder"));
  EXPECT_FALSE(ReadableFile::open(dir / "missing"));
}

TEST(ReadableFile, RefusesALinkWhenNotFollowing) {
  testing::ScratchDir dir;
  testing::write_text(dir / "outside" / "precious", "keep");
  VK_FOLDER_LINK_OR_SKIP(dir / "link", dir / "outside");
  // Only folder links can be made under Wine; a folder behind a link is refused either way,
  // so the file below the link is what shows the link is not looked through.
  EXPECT_FALSE(ReadableFile::open(dir / "link", Links::dont_follow));
  EXPECT_TRUE(ReadableFile::open(dir / "link" / "precious", Links::follow));
}

TEST(FreeSpace, MeasuresTheVolumeAtTheNearestExistingFolder) {
  testing::ScratchDir dir;
  const auto space = free_space_for(dir / "Games" / "Varkhold");
  ASSERT_TRUE(space);
  // A folder not made yet is measured at the scratch folder, its nearest existing parent, in
  // canonical form.
  EXPECT_EQ(space->folder, *canonical_path(dir.path()));
  EXPECT_GT(space->available_bytes, 0u);
  EXPECT_GT(space->block_size, 0u);
  // x & (x - 1) clears the lowest set bit, so zero means a single bit, e.g. 4096 & 4095 = 0.
  EXPECT_EQ(space->block_size & (space->block_size - 1), 0u) << "a cluster is a power of two";
  // UINT64_MAX bytes cannot be free, so the check must fail with a message that names the measured
  // folder.
  const auto refused = require_free_space(dir.path(), UINT64_MAX);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Not enough free space in " + space->folder.string() + ": ")) << refused.error();
}

TEST(UserFolders, TheDataFolderIsInTheLocalApplicationDataFolder) {
  testing::ScratchDir dir;
  // With LOCALAPPDATA set, the data folder is that folder plus the given name.
  ASSERT_EQ(::_wputenv_s(L"LOCALAPPDATA", dir.path().c_str()), 0);
  EXPECT_EQ(app_data_dir("com.varkhold.launcher"), Result<fs::path>(dir / "com.varkhold.launcher"));
  // With the variable emptied, app_data_dir must find the folder some other way; only the result's
  // shape is checked.
  ASSERT_EQ(::_wputenv_s(L"LOCALAPPDATA", L""), 0);
  const auto known = app_data_dir("com.varkhold.launcher");
  ASSERT_TRUE(known) << known.error();
  EXPECT_TRUE(known->is_absolute());
  EXPECT_EQ(known->filename(), "com.varkhold.launcher");
  // home_dir is checked only for giving an absolute path.
  const auto home = home_dir();
  ASSERT_TRUE(home) << home.error();
  EXPECT_TRUE(home->is_absolute());
}

}  // namespace
}  // namespace vk::platform
