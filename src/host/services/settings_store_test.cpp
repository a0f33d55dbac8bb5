/*
 * Tests SettingsStores against scratch folders: surviving into a fresh instance, manual saving and
 * reload, damaged files, refused names and a failing save. Each test builds its stores with
 * stores_in, whose folder lookup always answers the given folder.
 */
#include "host/services/settings_store.h"

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

SettingsStores stores_in(const fs::path& folder) {
  return SettingsStores([folder] { return Result<fs::path>(folder); });
}

TEST(SettingsStores, AutoSavingStoreWritesEachChangeAndSurvivesARestart) {
  testing::ScratchDir dir;
  {
    auto stores = stores_in(dir / "data");
    ASSERT_EQ(stores.load("launcher-settings.json", true), Result<Json>(nullptr));
    ASSERT_TRUE(stores.set("launcher-settings.json", "launcher-language", "es"));
    ASSERT_TRUE(stores.set("launcher-settings.json", "automatic-updates-enabled", true));
    // Removing a key that was never set answers false, not an error.
    EXPECT_EQ(stores.remove("launcher-settings.json", "missing"), Result<Json>(false));
  }
  auto again = stores_in(dir / "data");
  EXPECT_EQ(again.get("launcher-settings.json", "launcher-language"), Result<Json>("es"));
  // Keys come back in the order they were set.
  EXPECT_EQ(again.keys("launcher-settings.json"),
            Result<Json>(Json::array({"launcher-language", "automatic-updates-enabled"})));
  EXPECT_EQ(again.get("launcher-settings.json", "absent"), Result<Json>(nullptr));
  EXPECT_EQ(again.length("launcher-settings.json"), Result<Json>(2));
}

TEST(SettingsStores, ManualStoreWritesOnlyOnSaveAndReloadDropsUnsavedChanges) {
  testing::ScratchDir dir;
  auto stores = stores_in(dir.path());
  ASSERT_TRUE(stores.load("launcher-news.json", false));
  ASSERT_TRUE(stores.set("launcher-news.json", "seen", Json::array({1, 2})));
  // With autoSave false, nothing reaches the disk until save.
  EXPECT_FALSE(fs::exists(dir / "launcher-news.json"));
  ASSERT_TRUE(stores.save("launcher-news.json"));
  ASSERT_TRUE(stores.set("launcher-news.json", "seen", Json::array()));
  // Reload brings back the saved [1, 2] and drops the unsaved empty array.
  ASSERT_TRUE(stores.reload("launcher-news.json"));
  EXPECT_EQ(stores.get("launcher-news.json", "seen"), Result<Json>(Json::array({1, 2})));
}

TEST(SettingsStores, DamagedFileLoadsEmptyWithOneWarningAndIsKeptAsideOnSave) {
  testing::ScratchDir dir;
  // The text lacks its closing brace, so it cannot be parsed.
  testing::write_text(dir / "launcher-settings.json", "{\"launcher-language\": \"de\"");
  auto stores = stores_in(dir.path());
  auto loaded = stores.load("launcher-settings.json", true);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->contains("warning"));
  EXPECT_EQ(stores.length("launcher-settings.json"), Result<Json>(0));
  EXPECT_EQ(stores.load("launcher-settings.json", true), Result<Json>(nullptr));  // reported once
  // Nothing touched the file yet.
  EXPECT_EQ(testing::read_text(dir / "launcher-settings.json"), "{\"launcher-language\": \"de\"");

  // The first save after loading moves the damaged text aside before writing the new object.
  ASSERT_TRUE(stores.set("launcher-settings.json", "launcher-language", "en"));
  EXPECT_EQ(testing::read_text(dir / "launcher-settings.json.corrupt"), "{\"launcher-language\": \"de\"");
  EXPECT_EQ(Json::parse(testing::read_text(dir / "launcher-settings.json")), Json({{"launcher-language", "en"}}));
}

TEST(SettingsStores, RefusesNamesThatAreNotPlainFileNames) {
  testing::ScratchDir dir;
  auto stores = stores_in(dir / "data");
  // Each name is refused before any file is touched; "/etc/passwd" fails on its slashes.
  for (const char* name : {"../escape.json", "a/b.json", "", "..", ".", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    auto result = stores.load(name, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Invalid store file name", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(dir / "escape.json"));
}

TEST(SettingsStores, FailedSaveReportsTheSystemErrorAndKeepsTheOldFile) {
  testing::ScratchDir dir;
  // The folder path is a regular file, so creating the folder fails when the store saves.
  auto stores = stores_in(dir / "file-not-folder");
  testing::write_text(dir / "file-not-folder", "x");
  auto result = stores.set("launcher-settings.json", "k", 1);
  ASSERT_FALSE(result);
  // The test expects the system's error wording in the message, marked by "(os error ".
  EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
}

}  // namespace
}  // namespace vk
