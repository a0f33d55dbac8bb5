/*
 * Tests the catalogue commands through a test context whose data folder lies in a scratch
 * directory. It covers launcher_platform's answer, the season table, and is_game_installed against
 * real files, folders and links. Each test builds its own games folder under the scratch
 * directory. Cases that need file or folder links skip themselves where such links cannot be made.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "seasons/seasons.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"
#include "testing/wine.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class CatalogueCommands : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  testing::TestContext t{dir / "data"};

  // Sends the root as text, so both relative and absolute roots reach the command's own checks.
  Result<Json> installed(const fs::path& root, int season) {
    return t.call("is_game_installed", {{"installationRoot", root.string()}, {"season", season}});
  }
};

TEST_F(CatalogueCommands, LauncherPlatformNamesThisBuild) {
  EXPECT_EQ(to_compact_text(*t.call("launcher_platform")),
            fmt::format(R"({{"platform":"{}","architecture":"x86_64"}})", kSeasonPlatformWord));
}

TEST_F(CatalogueCommands, CatalogueHasTheThreeSeasons) {
  EXPECT_EQ(find_season(3)->executable, "Varkhold.exe");
  EXPECT_EQ(find_season(3)->archive, "varkhold-test.zip");
  EXPECT_EQ(find_season(1)->folder_name, "Season 1");
  EXPECT_EQ(find_season(2)->executable, "Varkhold_Season_2.exe");
  EXPECT_EQ(find_season(0), Result<Season>(fail("This season is not supported yet")));
  EXPECT_EQ(find_season(4), Result<Season>(fail("This season is not supported yet")));
}

TEST_F(CatalogueCommands, UnsupportedSeasonIsNotInstalledEvenWithARelativeRoot) {
  // Seasons 0 and 4 answer false before the root is looked at. A supported season reaches the root
  // check and fails on the relative path.
  EXPECT_EQ(installed("relative/root", 0), Result<Json>(false));
  EXPECT_EQ(installed("relative/root", 4), Result<Json>(false));
  EXPECT_EQ(installed("relative/root", 1), Result<Json>(fail("Installation folder must be an absolute path")));
}

TEST_F(CatalogueCommands, InstalledMeansTheExecutableIsARegularFileLinksFollowed) {
  const fs::path root = dir / "games";
  EXPECT_EQ(installed(root, 2), Result<Json>(false));  // nothing there at all

  // Only season 2's executable is written, so season 1 stays uninstalled.
  testing::write_text(root / "Season 2" / "Varkhold_Season_2.exe", "game");
  EXPECT_EQ(installed(root, 2), Result<Json>(true));
  EXPECT_EQ(installed(root, 1), Result<Json>(false));

  // A folder named like the executable does not count.
  fs::create_directories(root / "Season 3" / "Varkhold.exe");
  EXPECT_EQ(installed(root, 3), Result<Json>(false));

  // A season folder that is a link to a real one holding the executable counts.
  const fs::path elsewhere = dir / "elsewhere";
  testing::write_text(elsewhere / "Varkhold_Chap_10_S1.exe", "game");
  // Where no folder link can be made, the test skips instead of failing.
  if (auto linked = testing::make_folder_link(root / "Season 1", elsewhere); !linked) {
    GTEST_SKIP() << "no folder link can be made here: " << linked.error();
  }
  // Season 1's folder is now a link to elsewhere, which holds its executable, and the link is
  // followed.
  EXPECT_EQ(installed(root, 1), Result<Json>(true));
}

TEST_F(CatalogueCommands, ADanglingExecutableLinkIsNotAnInstallation) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine makes no file links that it can open itself (it claims success and leaves a broken "
                    "entry); a Windows machine runs this case";
  }
  const fs::path root = dir / "games";
  fs::create_directories(root / "Season 2");
  // The link targets a path that was never created, so following it finds no regular file.
  fs::create_symlink(dir / "missing", root / "Season 2" / "Varkhold_Season_2.exe");
  EXPECT_EQ(installed(root, 2), Result<Json>(false));
}

TEST_F(CatalogueCommands, AndroidCommandsAlwaysRefuseHere) {
  EXPECT_EQ(t.call("android_request_exit"), Result<Json>(fail("This command is only available on Android.")));
  EXPECT_EQ(t.call("android_set_game_mode", {{"active", true}}),
            Result<Json>(fail("This command is only available on Android.")));
}

}  // namespace
}  // namespace vk
