/*
 * Tests prepare_workspace. It must create the marked workspace once and reuse it, recover from a
 * process killed at each of its fault points, and refuse any workspace, owner file or subfolder it
 * does not recognise as its own. The last test covers probe_pending_update, which must see a
 * written journal only in a well-formed workspace reached directly, and only for the journal's own
 * season.
 */
#include "game_updater/workspace.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "game_updater/fault_point.h"
#include "game_updater/pending_update_probe.h"
#include "game_updater/records.h"
#include "testing/crash_child_runner.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"
#include "testing/update_scenario.h"

namespace vk {
namespace {

using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// Season 1 must exist, since the optional is dereferenced at static initialisation.
const Season kSeason = *find_season(1);

// A one-entry journal for season 1 whose digest fields are 64-character strings, enough for
// write_journal and the probe to accept it.
Journal pending_journal() {
  Journal journal;
  journal.season = 1;
  journal.platform = std::string(kSeasonPlatformWord);
  journal.revision = "1.2.0";
  journal.files = {{"game/a.rpy", std::string(64, 'a'), std::string(64, 'b'), std::nullopt}};
  return journal;
}

TEST(PrepareWorkspace, CreatesTheMarkedWorkspaceOnceAndReusesIt) {
  ScratchDir season;
  auto workspace = prepare_workspace(season.path());
  ASSERT_TRUE(workspace) << workspace.error();
  EXPECT_EQ(*workspace, season / ".vk-game-update");
  EXPECT_EQ(read_text(*workspace / "owner"), "VARKHOLD_GAME_UPDATER_V1\n");
  EXPECT_TRUE(std::filesystem::is_directory(*workspace / "cache"));
  EXPECT_TRUE(std::filesystem::is_directory(*workspace / "backup"));

  // The second call must keep what the cache already holds and recreate a backup folder that has
  // gone missing.
  write_text(*workspace / "cache" / "kept", "x");
  std::filesystem::remove(*workspace / "backup");
  ASSERT_TRUE(prepare_workspace(season.path()));
  EXPECT_TRUE(std::filesystem::exists(*workspace / "cache" / "kept"));
  EXPECT_TRUE(std::filesystem::is_directory(*workspace / "backup"));
  // backup_path only appends the entry number in decimal, with no padding.
  EXPECT_EQ(backup_path(*workspace, 0), *workspace / "backup" / "0");
  EXPECT_EQ(backup_path(*workspace, 12), *workspace / "backup" / "12");
}

TEST(PrepareWorkspace, AProcessKilledWhilePreparingLeavesAUsableSeason) {
  std::vector<std::string> steps;
  {
    ScratchDir season;
    // This first run only records the fault points a fresh preparation passes; create_workspace
    // alone passes at least three.
    set_fault_hook([&](std::string_view step) { steps.emplace_back(step); });
    const auto prepared = prepare_workspace(season.path());
    set_fault_hook({});
    ASSERT_TRUE(prepared) << prepared.error();
  }
  ASSERT_GE(steps.size(), 3u);

  // A real process beginning an update on a season that has no workspace yet (the first thing
  // it writes), killed at each of those steps with no clean-up of any kind.
  for (const std::string& stop : steps) {
    SCOPED_TRACE(stop);
    ScratchDir work;
    auto scenario = testing::UpdateScenario::standard(work / "games", std::string(compiled_config().hosts.storage_host));
    std::filesystem::create_directories(scenario.installation_root);
    scenario.install_old_build();
    testing::write_text(work / "manifest.json", scenario.manifest().dump());
    // A separate process is killed at the named step, so nothing in this process clears up after
    // it.
    const testing::ChildRun killed =
        testing::run_update_child(work.path(), scenario.installation_root, work / "manifest.json", "step:" + stop);
    ASSERT_TRUE(killed.killed) << killed.answer;

    // After the crash, the next preparation must succeed with the exact marker. It must also leave
    // no ".preparing" folder, which clear_preparing removes when it holds at most the owner file.
    const auto again = prepare_workspace(scenario.season_folder());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read_text(*again / "owner"), "VARKHOLD_GAME_UPDATER_V1\n");
    EXPECT_FALSE(std::filesystem::exists(scenario.season_folder() / ".vk-game-update.preparing"));
  }
}

// holds_owner_marker reads one byte past the marker's length, so an extra trailing byte fails, as
// does a missing or different byte.
TEST(PrepareWorkspace, NeverAdoptsAWorkspaceItCannotRecognise) {
  const std::string blocked = "Game update blocked: ";
  struct Case {
    std::string_view name;
    void (*arrange)(const std::filesystem::path& workspace);
    std::string expected;
  };
  const Case cases[] = {
      {"carriage return",
       [](const auto& w) { write_text(w / "owner", "VARKHOLD_GAME_UPDATER_V1\r\n"); }, blocked + "unrecognised update workspace"},
      {"second line feed",
       [](const auto& w) { write_text(w / "owner", "VARKHOLD_GAME_UPDATER_V1\n\n"); }, blocked + "unrecognised update workspace"},
      {"no line feed", [](const auto& w) { write_text(w / "owner", "VARKHOLD_GAME_UPDATER_V1"); },
       blocked + "unrecognised update workspace"},
      {"no owner", [](const auto& w) { std::filesystem::create_directories(w); }, blocked + "required file is missing"},
      {"file named cache",
       [](const auto& w) {
         write_text(w / "owner", "VARKHOLD_GAME_UPDATER_V1\n");
         write_text(w / "cache", "");
       },
       blocked + "unsafe update cache"},
      {"linked backup",
       [](const auto& w) {
         // The link is looked up without being followed, so it is not a directory. The backup
         // folder shares the cache's "unsafe update cache" message because both go through
         // prepare_store_folder.
         write_text(w / "owner", "VARKHOLD_GAME_UPDATER_V1\n");
         std::filesystem::create_directories(w / "elsewhere");
         ASSERT_TRUE(testing::make_folder_link(w / "backup", w / "elsewhere"));
       },
       blocked + "unsafe update cache"},
  };
  for (const Case& c : cases) {
    ScratchDir season;
    c.arrange(season / ".vk-game-update");
    auto result = prepare_workspace(season.path());
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }

  ScratchDir season;
  // A plain file and a folder link in the workspace's place are both refused, because look_up does
  // not follow links.
  write_text(season / ".vk-game-update", "");
  EXPECT_EQ(prepare_workspace(season.path()).error(), blocked + "unsafe update workspace");
  std::filesystem::remove(season / ".vk-game-update");
  std::filesystem::create_directories(season / "other");
  ASSERT_TRUE(testing::make_folder_link(season / ".vk-game-update", season / "other"));
  EXPECT_EQ(prepare_workspace(season.path()).error(), blocked + "unsafe update workspace");
}

TEST(PrepareWorkspace, RefusesAnOwnerMarkerThatIsALink) {
  ScratchDir season;
  const auto workspace = season / ".vk-game-update";
  write_text(workspace / "real", "VARKHOLD_GAME_UPDATER_V1\n");
  // The test is skipped where the platform cannot make a file link. Otherwise, resolve_target
  // rejects the link before the marker is read.
  if (auto made = testing::make_file_link(workspace / "owner", workspace / "real"); !made) GTEST_SKIP() << made.error();
  EXPECT_EQ(prepare_workspace(season.path()).error(),
            "Game update blocked: symbolic links and junctions are not update targets");
}

TEST(ProbePendingUpdate, SeesOnlyAWellFormedJournalInTheEnginesOwnWorkspace) {
  ScratchDir root;
  const auto season = root / "Season 1";
  std::filesystem::create_directories(season);
  EXPECT_FALSE(probe_pending_update(season, kSeason));

  auto workspace = prepare_workspace(season);
  ASSERT_TRUE(workspace);
  EXPECT_FALSE(probe_pending_update(season, kSeason));
  ASSERT_TRUE(write_journal(*workspace, pending_journal()));
  EXPECT_TRUE(probe_pending_update(season, kSeason));
  // A journal written for season 1 is not reported for season 2.
  EXPECT_FALSE(probe_pending_update(season, *find_season(2)));

  // A missing cache folder does not hide the journal, but a file named "cache" makes the probe
  // refuse the workspace.
  std::filesystem::remove(*workspace / "cache");
  EXPECT_TRUE(probe_pending_update(season, kSeason));
  write_text(*workspace / "cache", "");
  EXPECT_FALSE(probe_pending_update(season, kSeason));
  std::filesystem::remove(*workspace / "cache");

  // The probe applies the same exact-marker rule as prepare_workspace.
  write_text(*workspace / "owner", "VARKHOLD_GAME_UPDATER_V1\r\n");
  EXPECT_FALSE(probe_pending_update(season, kSeason));
  write_text(*workspace / "owner", "VARKHOLD_GAME_UPDATER_V1\n");

  // A season folder reached through a link is not the engine's.
  ASSERT_TRUE(testing::make_folder_link(root / "Season 1 link", season));
  // The same folder reached through a link is refused, while its real path still shows the
  // journal.
  EXPECT_FALSE(probe_pending_update(root / "Season 1 link", kSeason));
  EXPECT_TRUE(probe_pending_update(season, kSeason));
}

}  // namespace
}  // namespace vk
