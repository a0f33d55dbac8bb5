/*
 * Exercises resolve_target, matches_identity, inspect_target, hash_file_without_links and
 * validate_runtime on real files in scratch folders. The files include folder links, file links
 * and, outside Windows, a named pipe. Tests that need a file link skip themselves when one cannot
 * be made, after the checks that do not need it have already run.
 */
#include "game_updater/targets.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "seasons/file_digest.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

using testing::ScratchDir;
using testing::write_text;

// This is the lower-case digest these tests expect for a file holding the five bytes "hello".
constexpr std::string_view kHelloSha = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

TEST(ResolveTarget, WalksEveryComponentWithoutFollowingLinks) {
  ScratchDir root;
  write_text(root / "game" / "file.rpy", "x");
  std::filesystem::create_directories(root / "elsewhere");
  // A folder link inside the root, so a path that passes through it can be shown to be refused
  // rather than followed.
  ASSERT_TRUE(testing::make_folder_link(root / "linked", root / "elsewhere"));
  const std::string blocked = "Game update blocked: ";
  struct Case {
    std::string_view path;
    Missing missing;
    std::string expected;  // empty: accepted
  };
  // The table covers each failure reason of resolve_target once. It also has one new nested path,
  // accepted only when missing components are allowed and refused as missing otherwise.
  const Case cases[] = {
      {"game/file.rpy", Missing::not_allowed, ""},
      {"game/new/sub/file.rpy", Missing::allowed, ""},
      {"game/new/sub/file.rpy", Missing::not_allowed, blocked + "required file is missing"},
      {"linked/file.rpy", Missing::allowed, blocked + "symbolic links and junctions are not update targets"},
      {"game/file.rpy/x", Missing::allowed, blocked + "file used as a directory"},
      {"game", Missing::allowed, blocked + "update target is not a regular file"},
      {"game/../game/file.rpy", Missing::allowed, blocked + "unsafe local path"},
      {"/etc/passwd", Missing::allowed, blocked + "unsafe local path"},
  };
  for (const Case& c : cases) {
    auto result = resolve_target(root.path(), c.path, c.missing);
    if (c.expected.empty()) {
      ASSERT_TRUE(result) << c.path << ": " << result.error();
      // The accepted path must equal the plain join of root and relative path. That holds here
      // because no accepted case has separators or "." for path_components to drop.
      EXPECT_EQ(*result, root.path() / c.path);
    } else {
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error(), c.expected) << c.path;
    }
  }
}

TEST(ResolveTarget, RefusesLinksToFilesAndPipes) {
  ScratchDir root;
  write_text(root / "game" / "file.rpy", "x");
#ifndef _WIN32
  // Windows keeps pipes out of folders.
  mkfifo((root / "game" / "pipe").c_str(), 0600);
  // A named pipe is neither a folder, a regular file nor a link, so as the last component it
  // reaches the non-file branch.
  EXPECT_EQ(resolve_target(root.path(), "game/pipe", Missing::allowed).error(),
            "Game update blocked: update target is not a regular file");
#endif
  // When the platform refuses to make a file link, the link check is skipped rather than failed;
  // the pipe check above has already run.
  if (auto made = testing::make_file_link(root / "game" / "alias.rpy", root / "game" / "file.rpy"); !made) {
    GTEST_SKIP() << made.error();
  }
  EXPECT_EQ(resolve_target(root.path(), "game/alias.rpy", Missing::allowed).error(),
            "Game update blocked: symbolic links and junctions are not update targets");
}

TEST(MatchesIdentity, ComparesSizeFirstThenContent) {
  ScratchDir dir;
  write_text(dir / "a", "hello");
  EXPECT_EQ(matches_identity(dir / "a", 5, kHelloSha).value(), true);
  // The same digest written in upper case still matches.
  EXPECT_EQ(matches_identity(dir / "a", 5, "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824").value(), true);
  write_text(dir / "a", "jello");
  // "jello" has the same size as "hello", so only the content hash can reject it.
  EXPECT_EQ(matches_identity(dir / "a", 5, kHelloSha).value(), false);
  // A missing file gives a plain false, not an error.
  EXPECT_EQ(matches_identity(dir / "missing", 5, kHelloSha).value(), false);

  int hashed = 0;
  const FileHasher counting = [&hashed](const std::filesystem::path& path) {
    ++hashed;
    return sha256_file(path);
  };
  // A 6-byte expectation against the 5-byte file stops at the size check, so the counting hasher
  // must never be called.
  EXPECT_EQ(matches_identity(dir / "a", 6, kHelloSha, counting).value(), false);
  EXPECT_EQ(hashed, 0);

  std::filesystem::create_directories(dir / "folder");
  // A folder is refused as an unsafe file before any size or hash comparison; the link below meets
  // the same refusal.
  EXPECT_EQ(matches_identity(dir / "folder", 5, kHelloSha).error(), "Game update blocked: unsafe local file");
  if (auto made = testing::make_file_link(dir / "link", dir / "a"); !made) GTEST_SKIP() << made.error();
  EXPECT_EQ(matches_identity(dir / "link", 5, kHelloSha).error(), "Game update blocked: unsafe local file");
}

TEST(InspectTarget, HashesFilesAndRefusesEverythingElse) {
  ScratchDir dir;
  write_text(dir / "a", "hello");
  EXPECT_EQ(inspect_target(dir / "a").value(), std::optional<std::string>(kHelloSha));
  // An absent target gives a successful empty optional, not an error.
  EXPECT_EQ(inspect_target(dir / "none").value(), std::nullopt);
  std::filesystem::create_directories(dir / "folder");
  EXPECT_EQ(inspect_target(dir / "folder").error(), "Game update blocked: unsafe transaction target");
  if (auto made = testing::make_file_link(dir / "link", dir / "a"); !made) GTEST_SKIP() << made.error();
  // The link is refused even though the file it points to would hash to the expected digest.
  EXPECT_EQ(inspect_target(dir / "link").error(), "Game update blocked: unsafe transaction target");
}

TEST(HashFileWithoutLinks, RefusesALinkAnywhereOnThePath) {
  ScratchDir dir;
  write_text(dir / "real" / "a", "hello");
  ASSERT_TRUE(testing::make_folder_link(dir / "via", dir / "real"));
  EXPECT_EQ(hash_file_without_links(dir / "real" / "a").value(), kHelloSha);
  // The file is reached through a folder link in the middle of the path, which the link-free open
  // refuses. Only the fixed prefix of the message is checked, since the rest is operating-system
  // text.
  auto through_link = hash_file_without_links(dir / "via" / "a");
  ASSERT_FALSE(through_link);
  EXPECT_TRUE(through_link.error().starts_with("Cannot open ZIP: ")) << through_link.error();
}

TEST(ValidateRuntime, NeedsTheExecutableAsARegularFile) {
  ScratchDir season;
  const Season s = *find_season(3);
  // The scratch folder starts empty, so the executable the season names is missing until the file
  // below is written.
  EXPECT_EQ(validate_runtime(season.path(), s).error(), "Game update blocked: required file is missing");
  write_text(season / "Varkhold.exe", "MZ");
  EXPECT_TRUE(validate_runtime(season.path(), s));
}

}  // namespace
}  // namespace vk
