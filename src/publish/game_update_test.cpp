/*
 * Runs make_game_update on two small season-3 builds made in a scratch folder. One test checks the
 * manifest read back from disk, the left-out paths and the upload folder. Another checks how base
 * identities are chosen, and a table of refused inputs checks that each failure names its cause
 * and leaves no manifest or upload file behind.
 */
#include "publish/game_update.h"

#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "base/sha256.h"
#include "game_updater/manifest_text.h"
#include "testing/scratch_dir.h"

namespace vk::publish {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

constexpr std::string_view kStorageHost = "storage.varkhold.localhost";
// Ends in "/" and its path begins with /varkhold-downloads/, as the request checks require; the
// "other host" and "other bucket" cases break exactly one of these.
constexpr std::string_view kUrlBase = "https://storage.varkhold.localhost/varkhold-downloads/objects/";

// Computed the same way as the digests that make_game_update uses for upload file names and URLs,
// so they can be compared directly.
std::string digest_of(std::string_view text) {
  Sha256 digest;
  digest.update(text);
  return digest.finish();
}

void put(const fs::path& file, std::string_view text, fs::perms mode = fs::perms(0644)) {
  write_text(file, text);
  // Set explicitly so modes do not depend on the umask; the manifest's mode follows the execute
  // bit.
  fs::permissions(file, mode);
}

/// Build 1 and build 2 of season 3: a changed script, a new chapter, a removed file, a tool
/// that became executable, an unchanged large file, and changes to protected paths.
void make_builds(const fs::path& one, const fs::path& two) {
  // Identical in both builds: the executable the season requires, a 100000-byte file that becomes
  // the largest kept identity, and an unchanged file that must not be written.
  for (const auto& build : {one, two}) {
    put(build / "Varkhold.exe", "#!/bin/sh\n", fs::perms(0755));
    put(build / "game/archive.rpa", std::string(100000, 'r'));
    put(build / "renpy/common/00start.rpy", "init\n");
  }
  // Same size but different content, so both digests are compared and the file is written.
  put(one / "game/script.rpy", "label start: v1\n");
  put(two / "game/script.rpy", "label start: v2\n");
  // Only in build two, so it is written.
  put(two / "game/chapter2.rpy", "label chapter2:\n");
  // Only in build one, so it is the single removed file.
  put(one / "game/old-intro.rpy", "old\n");
  put(one / "game/tools/check.sh", "#!/bin/sh\n");
  // Same bytes, but gaining the execute bit changes its manifest mode from 420 to 493.
  put(two / "game/tools/check.sh", "#!/bin/sh\n", fs::perms(0755));
  // Changed, but under a protected path, so it goes to left_out.
  put(one / "game/saves/1-1-LT1.save", "build one's save");
  put(two / "game/saves/1-1-LT1.save", "build two's save");
  // This new file and the removed tokens.json below are both protected, so both go to left_out
  // instead of the manifest.
  put(two / "game/.env", "SECRET=1\n");
  put(one / "game/tokens.json", "{}\n");
}

GameUpdateRequest request_for(const ScratchDir& scratch) {
  return {.season = *find_season(3),
          .previous = scratch / "one",
          .next = scratch / "two",
          .revision = "4.0.1",
          .requires_new_game = true,
          .url_base = std::string(kUrlBase),
          .storage_host = std::string(kStorageHost),
          .manifest_out = scratch / "manifest.json",
          .upload_folder = scratch / "upload",
          .progress = ProgressMeter::Style::quiet};
}

TEST(GameUpdate, ManifestTakesTheFirstBuildToTheSecondAndLeavesProtectedPathsOut) {
  ScratchDir scratch;
  make_builds(scratch / "one", scratch / "two");
  const auto update = make_game_update(request_for(scratch));
  ASSERT_TRUE(update) << update.error();

  // The written manifest is what the launcher reads and accepts.
  const auto manifest = decode_manifest_text(read_text(scratch / "manifest.json"));
  ASSERT_TRUE(manifest) << manifest.error();
  ASSERT_TRUE(validate_manifest(*manifest, *find_season(3), kStorageHost));
  EXPECT_EQ(manifest->revision, "4.0.1");
  EXPECT_TRUE(manifest->requires_new_game);
  EXPECT_EQ(manifest->platform, kSeasonPlatformWord);

  std::map<std::string, UpdateFile> files;
  for (const auto& file : manifest->files) files[file.path] = file;
  // script.rpy, chapter2.rpy and check.sh; the unchanged files and the protected ones are absent.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files["game/script.rpy"].sha256, digest_of("label start: v2\n"));
  EXPECT_EQ(files["game/script.rpy"].mode, 420u);
  EXPECT_EQ(files["game/chapter2.rpy"].url, std::string(kUrlBase) + digest_of("label chapter2:\n"));
  EXPECT_EQ(files["game/tools/check.sh"].mode, 493u);  // same bytes, now executable

  // tokens.json is also missing from build two but, being protected, is not listed as removed.
  ASSERT_EQ(manifest->removed_files.size(), 1u);
  EXPECT_EQ(manifest->removed_files[0].path, "game/old-intro.rpy");
  EXPECT_EQ(manifest->removed_files[0].sha256, digest_of("old\n"));

  // The executable first, then the largest kept file.
  ASSERT_GE(manifest->identities.size(), 2u);
  EXPECT_EQ(manifest->identities[0].path, "Varkhold.exe");
  EXPECT_EQ(manifest->identities[1].path, "game/archive.rpa");
  EXPECT_EQ(manifest->identities[1].bytes, 100000u);

  std::map<std::string, std::string> left_out;
  for (const auto& left : update->left_out) left_out[left.path] = left.reason;
  EXPECT_EQ(left_out, (std::map<std::string, std::string>{{"game/.env", "protected or unsafe file path"},
                                                           {"game/saves/1-1-LT1.save", "protected or unsafe file path"},
                                                           {"game/tokens.json", "protected or unsafe file path"}}));

  // Every file to write is in the upload folder under its digest, and nothing else is.
  std::set<std::string> uploaded;
  // Each upload file is named by its digest alone, so the file names are compared with the set of
  // manifest digests.
  for (const auto& item : fs::directory_iterator(scratch / "upload")) uploaded.insert(item.path().filename().string());
  std::set<std::string> expected;
  for (const auto& [path, file] : files) {
    expected.insert(file.sha256);
    EXPECT_EQ(read_text(scratch / "upload" / file.sha256), read_text(scratch / "two" / path));
  }
  EXPECT_EQ(uploaded, expected);
}

TEST(GameUpdate, BaseIdentitiesAreTheExecutableAndTheLargestKeptFilesUpTo32) {
  ScratchDir scratch;
  make_builds(scratch / "one", scratch / "two");
  // Forty files of 1000 to 1039 bytes, the same in both builds. After the executable and the
  // 100000-byte archive, the 30 largest fill the 32 places, 39.bin down to 10.bin.
  for (std::size_t i = 0; i < 40; ++i) {
    for (const char* build : {"one", "two"}) put(scratch / build / "game/data" / fmt::format("{:02}.bin", i), std::string(1000 + i, 'd'));
  }
  const auto update = make_game_update(request_for(scratch));
  ASSERT_TRUE(update) << update.error();
  const auto& identities = update->manifest.identities;
  ASSERT_EQ(identities.size(), 32u);
  EXPECT_EQ(identities[0].path, "Varkhold.exe");
  EXPECT_EQ(identities[1].path, "game/archive.rpa");
  EXPECT_EQ(identities[2].path, "game/data/39.bin");
  EXPECT_EQ(identities[31].path, "game/data/10.bin");
}

TEST(GameUpdate, RefusedInputsNameTheProblemAndWriteNothing) {
  struct Case {
    const char* name;
    void (*change)(const ScratchDir& scratch, GameUpdateRequest& request);
    const char* expected;
  };
  // Each case changes one thing. Build one compared with itself leaves nothing to write, and
  // "Script.rpy" sorts before "script.rpy", so it is named first. The foreign host and path fail
  // the storage URL check, a space is outside the revision's characters, and read_build_tree
  // refuses the link without following it.
  const Case cases[] = {
      {"identical builds",
       [](const ScratchDir& s, GameUpdateRequest& r) { r.next = s / "one"; },
       "no file to write differs from"},
      {"letter case collision",
       [](const ScratchDir& s, GameUpdateRequest&) { put(s / "two/game/Script.rpy", "x"); },
       "game/Script.rpy and game/script.rpy differ only in letter case"},
      {"executable missing",
       [](const ScratchDir& s, GameUpdateRequest&) { fs::remove(s / "two/Varkhold.exe"); },
       "the season executable Varkhold.exe is not at the top of the folder"},
      {"other host",
       [](const ScratchDir&, GameUpdateRequest& r) { r.url_base = "https://elsewhere.example/varkhold-downloads/"; },
       "Untrusted download host"},
      {"other bucket",
       [](const ScratchDir&, GameUpdateRequest& r) { r.url_base = "https://storage.varkhold.localhost/other/"; },
       "the path must begin with /varkhold-downloads/"},
      {"bad revision",
       [](const ScratchDir&, GameUpdateRequest& r) { r.revision = "4.0.1 final"; },
       "--revision 4.0.1 final"},
      {"link in a build",
       [](const ScratchDir& s, GameUpdateRequest&) { fs::create_symlink("/etc/passwd", s / "two/game/passwd"); },
       "game/passwd: symbolic links cannot be published"},
  };
  // Each case gets fresh scratch builds, so no change from one case reaches another.
  for (const auto& c : cases) {
    ScratchDir scratch;
    make_builds(scratch / "one", scratch / "two");
    auto request = request_for(scratch);
    c.change(scratch, request);
    const auto update = make_game_update(request);
    ASSERT_FALSE(update) << c.name;
    EXPECT_NE(update.error().find(c.expected), std::string::npos) << c.name << ": " << update.error();
    EXPECT_FALSE(fs::exists(scratch / "manifest.json")) << c.name;
    // The upload folder may be absent or empty; either way no file may be left in it.
    EXPECT_FALSE(fs::exists(scratch / "upload") && !fs::is_empty(scratch / "upload")) << c.name;
  }
}

}  // namespace
}  // namespace vk::publish
