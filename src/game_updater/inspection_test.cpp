/*
 * Tests how plan_update and inspect_update compare an installed Season 2 folder with an update
 * manifest, and how the inspect_game_update and is_game_installed commands answer through a test
 * context. SetUp writes three installed files and fills a matching manifest. Each test then
 * changes the disk or the manifest before calling plan() or inspect(). Failures are compared as
 * exact strings, and most of them start with kBlocked. A journal left by leave_pending_journal
 * makes planning refuse with a recovery code, while inspection still answers.
 */
#include "game_updater/inspection.h"

#include <gtest/gtest.h>

#include "game_updater/records.h"
#include "game_updater/workspace.h"
#include "base/sha256.h"
#include "platform/fs.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

/// An installed-version receipt of this platform.
std::string receipt_json(int season, std::string_view revision) {
  // The receipt is written as .vk-game-version.json. Season and revision are parameters so a test
  // can stage an older installed revision or a receipt that belongs to another season.
  return Json{{"schema_version", 1}, {"season", season}, {"platform", kSeasonPlatformWord}, {"revision", revision}}.dump();
}
using testing::ScratchDir;
using testing::write_text;

// Shared prefix of every blocked failure below; each test appends its own reason.
const std::string kBlocked = "Game update blocked: ";

std::string sha_of(std::string_view content) {
  Sha256 digest;
  digest.update(content);
  // Identities, update files and the journal all carry this digest string, so content written to
  // disk and manifest entries agree byte for byte.
  return digest.finish();
}

// Only ASCII a to z change; digits stay as they are. This gives the same digest in the other
// letter case.
std::string ascii_upper_for_test(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string url_for(std::string_view content) {
  // The URL names the compiled storage host and a path under the storage bucket, so
  // validate_manifest accepts it. Equal content always yields the same URL.
  return "https://" + compiled_config().hosts.storage_host + "/varkhold-downloads/objects/" + sha_of(content);
}

/// An installed Season 2 and a manifest that updates it: script.rpy is replaced, new.rpy
/// added, old.rpyc removed.
class Inspection : public ::testing::Test {
 public:
  // Each test gets a fresh scratch root, with the season folder "Season 2" inside it.
  ScratchDir root;
  fs::path season = root / "Season 2";
  Season entry = *find_season(2);
  GameUpdateManifest manifest;
  // Passed as the trusted host, matching the host url_for writes into every file URL.
  std::string host = compiled_config().hosts.storage_host;

  // Installed base: the exe and script.rpy match the identities, and old.rpyc matches the removed
  // identity. The update has 2 files ("script v2" is 9 bytes, "new" is 3 bytes, 12 download bytes
  // in all) plus 1 removal, which makes 3 changed files.
  void SetUp() override {
    write_text(season / "Varkhold_Season_2.exe", "exe v1");
    write_text(season / "game" / "script.rpy", "script v1");
    write_text(season / "game" / "old.rpyc", "old");
    manifest.schema_version = 1;
    manifest.season = 2;
    manifest.platform = std::string(kSeasonPlatformWord);
    manifest.revision = "2.0.1";
    // The season executable must be among the identities, or validate_manifest blocks the
    // manifest.
    manifest.identities = {identity("Varkhold_Season_2.exe", "exe v1"), identity("game/script.rpy", "script v1")};
    manifest.files = {file("game/script.rpy", "script v2"), file("game/new.rpy", "new")};
    manifest.removed_files = {identity("game/old.rpyc", "old")};
  }

  static FileIdentity identity(std::string path, std::string_view content) {
    return {std::move(path), content.size(), sha_of(content)};
  }
  static UpdateFile file(std::string path, std::string_view content) {
    // Mode is left unset, which validation accepts.
    return {std::move(path), content.size(), sha_of(content), url_for(content), std::nullopt};
  }

  // Full hashing is the default. Only plan takes a hashing choice, which the large-file test sets
  // against inspect.
  Result<UpdatePlan> plan(Hashing hashing = Hashing::full) {
    return plan_update(root.path().string(), entry, manifest, hashing, host);
  }
  Result<UpdateInspection> inspect() { return inspect_update(root.path().string(), entry, manifest, host); }

  // Prepares the update workspace and writes a journal that lists new.rpy with only its expected
  // digest. A failed ASSERT here leaves only this helper, not the calling test.
  void leave_pending_journal() {
    auto workspace = prepare_workspace(season);
    ASSERT_TRUE(workspace);
    Journal journal;
    journal.season = 2;
    journal.platform = std::string(kSeasonPlatformWord);
    journal.revision = "2.0.1";
    journal.files = {{"game/new.rpy", std::nullopt, sha_of("new"), std::nullopt}};
    ASSERT_TRUE(write_journal(*workspace, journal));
  }
};

// A receipt for 2.0.0 supplies installed_revision. Downloads follow the order of manifest.files.
TEST_F(Inspection, PlansDownloadsAndRemovalsInManifestOrder) {
  write_text(season / ".vk-game-version.json", receipt_json(2, "2.0.0"));
  auto p = plan();
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->season_folder, fs::canonical(season));
  ASSERT_EQ(p->files_to_download.size(), 2u);
  EXPECT_EQ(p->files_to_download[0].path, "game/script.rpy");
  EXPECT_EQ(p->files_to_download[1].path, "game/new.rpy");
  ASSERT_EQ(p->files_to_remove.size(), 1u);
  EXPECT_EQ(p->installed_revision, "2.0.0");
  EXPECT_EQ(p->changed_files, 3u);
  // 9 bytes of "script v2" plus 3 bytes of "new".
  EXPECT_EQ(p->download_bytes, 12u);
  EXPECT_TRUE(p->available);
}

// Every file already holds its target state and no receipt exists. Nothing is available, and
// installed_revision stays empty because only the receipt provides it.
TEST_F(Inspection, AFinishedUpdateHasNothingLeftEvenWithoutAReceipt) {
  write_text(season / "game" / "script.rpy", "script v2");
  write_text(season / "game" / "new.rpy", "new");
  fs::remove(season / "game" / "old.rpyc");
  auto p = plan();
  ASSERT_TRUE(p) << p.error();
  EXPECT_FALSE(p->available);
  EXPECT_EQ(p->changed_files, 0u);
  EXPECT_EQ(p->installed_revision, std::nullopt);
}

// copy.rpy and COPY2.rpy hold the same bytes as new.rpy, and the second digest is upper-cased.
// changed_files rises from 3 to 5, but "new" is counted once, so the download stays 12 bytes.
TEST_F(Inspection, CountsSharedContentOnceInDownloadBytes) {
  manifest.files.push_back(file("game/copy.rpy", "new"));
  manifest.files.push_back(file("game/COPY2.rpy", "new"));
  manifest.files.back().sha256 = ascii_upper_for_test(manifest.files.back().sha256);
  auto p = plan();
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->changed_files, 5u);
  EXPECT_EQ(p->download_bytes, 12u);
}

TEST_F(Inspection, LargeBaseFilesAreJudgedBySizeOnlyWhenInspecting) {
  // A 40 MiB base file is changed by one byte at the same size. inspect() still accepts it with 3
  // changed files, while plan() with full hashing blocks it. One extra byte then blocks inspect()
  // too.
  const std::string big(40 << 20, 'a');
  write_text(season / "game" / "big.rpa", big);
  manifest.identities.push_back(identity("game/big.rpa", big));
  std::string changed = big;
  changed[12345] = 'b';
  write_text(season / "game" / "big.rpa", changed);

  auto inspection = inspect();
  ASSERT_TRUE(inspection) << inspection.error();
  EXPECT_EQ(inspection->changed_files, 3u);
  EXPECT_EQ(plan().error(), kBlocked + "installed game does not match the supported base");

  write_text(season / "game" / "big.rpa", big + "x");
  EXPECT_EQ(inspect().error(), kBlocked + "installed game does not match the supported base");
}

// A base file that already holds its new content is accepted and drops out of the count (3 becomes
// 2). Content that matches neither the base nor the update blocks.
TEST_F(Inspection, BaseFilesMayAlreadyCarryTheirNewContent) {
  write_text(season / "game" / "script.rpy", "script v2");
  auto p = plan();
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->changed_files, 2u);

  write_text(season / "game" / "script.rpy", "script v3");
  EXPECT_EQ(plan().error(), kBlocked + "installed game does not match the supported base");
}

// Every case must give the same failure from both plan() and inspect().
TEST_F(Inspection, RefusesWhatItCannotExplain) {
  struct Case {
    std::string_view name;
    std::function<void(Inspection&)> arrange;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"modified obsolete file", [](Inspection& t) { write_text(t.season / "game" / "old.rpyc", "odd"); },
       kBlocked + "obsolete file was modified; it has not been deleted"},
      {"receipt of another season",
       [](Inspection& t) {
         write_text(t.season / ".vk-game-version.json",
                    receipt_json(1, "1.2.0"));
       },
       kBlocked + "installed version belongs to a different game"},
      {"broken receipt", [](Inspection& t) { write_text(t.season / ".vk-game-version.json", "{"); },
       kBlocked + "invalid installed version"},
      {"missing base file", [](Inspection& t) { fs::remove(t.season / "game" / "script.rpy"); },
       kBlocked + "required file is missing"},
      // The base check comes first in manifest order, whatever was hashed first.
      {"base mismatch before obsolete file",
       [](Inspection& t) {
         write_text(t.season / "game" / "old.rpyc", "odd");
         write_text(t.season / "Varkhold_Season_2.exe", "exe v0");
       },
       kBlocked + "installed game does not match the supported base"},
      {"invalid manifest", [](Inspection& t) { t.manifest.season = 3; }, kBlocked + "invalid manifest identity or limits"},
      // Last: Wine cannot delete the link it leaves (see below).
      {"linked target",
       [](Inspection& t) {
         fs::create_directories(t.root / "outside");
         ASSERT_TRUE(testing::make_folder_link(t.season / "game" / "sub", t.root / "outside"));
         t.manifest.files.push_back(file("game/sub/x.rpy", "x"));
       },
       kBlocked + "symbolic links and junctions are not update targets"},
  };
  for (const Case& c : cases) {
    // SetUp is rerun by hand so each case starts from the same files and manifest. It reassigns
    // every manifest field, so a change such as season 3 does not leak into the next case.
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(plan().error(), c.expected) << c.name;
    EXPECT_EQ(inspect().error(), c.expected) << c.name;
    // The season folder is deleted after each case so that leftovers, such as the folder link,
    // cannot affect the next one.
    const auto removed = platform::remove_tree(season);
    if (!removed && testing::running_under_wine()) continue;  // Wine cannot delete a link; Windows can
    ASSERT_TRUE(removed) << c.name << ": " << removed.error();
  }
}

// Checks failures in order: a relative root, a missing root, a season folder that is absent, a
// season folder that is a link, and a missing executable. A pending journal then lets the folder
// resolve even without its exe.
TEST_F(Inspection, FindsTheSeasonFolderSafely) {
  EXPECT_EQ(resolve_season_folder("relative", entry).error(), kBlocked + "installation folder must be absolute");
  EXPECT_EQ(resolve_season_folder((root / "none").string(), entry).error(), kBlocked + "installation folder is missing");
  EXPECT_EQ(resolve_season_folder(root.path().string(), *find_season(1)).error(), kBlocked + "season is not installed");
  ASSERT_TRUE(testing::make_folder_link(root / "Season 3", season));
  // "Season 3" is a link to the Season 2 folder.
  EXPECT_EQ(resolve_season_folder(root.path().string(), *find_season(3)).error(), kBlocked + "unsafe season directory");

  fs::remove(season / "Varkhold_Season_2.exe");
  EXPECT_EQ(resolve_season_folder(root.path().string(), entry).error(), kBlocked + "required file is missing");
  leave_pending_journal();
  // With the journal present, the folder resolves to its canonical path even though the executable
  // is gone.
  EXPECT_EQ(resolve_season_folder(root.path().string(), entry), fs::canonical(season));
}

// The disk and receipt already show 2.0.1, yet with a journal pending, inspection reports the full
// update (3 files, 12 bytes, installed_revision null) rather than reading the receipt, and plan
// refuses.
TEST_F(Inspection, APendingJournalAnswersAtOnceAndBlocksThePlan) {
  write_text(season / "game" / "script.rpy", "script v2");
  write_text(season / "game" / "new.rpy", "new");
  fs::remove(season / "game" / "old.rpyc");
  write_text(season / ".vk-game-version.json", receipt_json(2, "2.0.1"));
  leave_pending_journal();

  auto inspection = inspect();
  ASSERT_TRUE(inspection) << inspection.error();
  EXPECT_EQ(to_compact_text(inspection_to_json(*inspection)),
            R"({"revision":"2.0.1","installed_revision":null,"available":true,"changed_files":3,)"
            R"("download_bytes":12,"requires_new_game":false})");
  // This refusal is a bare code without the kBlocked prefix.
  EXPECT_EQ(plan().error(), "GAME_UPDATE_RECOVERY_REQUIRED");
}

// Runs commands through a TestContext whose data folder lies inside the scratch root.
class InspectCommand : public Inspection {
 protected:
  testing::TestContext t{root / "data"};

  Result<Json> call(const Json& manifest_json) {
    return t.call("inspect_game_update",
                  {{"installationRoot", root.path().string()}, {"season", 2}, {"manifest", manifest_json}});
  }
};

// requires_new_game is echoed back. The command succeeds while someone else holds the gate shared,
// and is refused with UPDATER_BUSY while it is held exclusive.
TEST_F(InspectCommand, AnswersUnderASharedHold) {
  manifest.requires_new_game = true;
  write_text(season / ".vk-game-version.json", receipt_json(2, "2.0.0"));
  auto answer = call(manifest_to_json(manifest));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(to_compact_text(*answer),
            R"({"revision":"2.0.1","installed_revision":"2.0.0","available":true,"changed_files":3,)"
            R"("download_bytes":12,"requires_new_game":true})");

  {
    auto shared = t.state.activity_gate.enter_shared();
    EXPECT_TRUE(call(manifest_to_json(manifest)));
  }
  {
    auto exclusive = t.state.activity_gate.enter_exclusive();
    ASSERT_TRUE(exclusive);
    EXPECT_EQ(call(manifest_to_json(manifest)), Result<Json>(fail("UPDATER_BUSY")));
  }
  // The command releases its hold on every path, including the busy refusal.
  EXPECT_EQ(t.state.activity_gate.active_operations(), 0u);
}

// An unknown nested key is reported with its place in the manifest. Season 4 is refused with its
// own message.
TEST_F(InspectCommand, RefusesAManifestTheRecordsDoNotDefine) {
  Json json = manifest_to_json(manifest);
  json["files"][0]["extra"] = 1;
  EXPECT_EQ(call(json), Result<Json>(fail("Invalid arguments for command `inspect_game_update`: unknown key "
                                          "`files[0].extra`")));
  auto unsupported = t.call("inspect_game_update",
                            {{"installationRoot", root.path().string()}, {"season", 4}, {"manifest", manifest_to_json(manifest)}});
  EXPECT_EQ(unsupported, Result<Json>(fail("This season is not supported yet")));
}

// An empty season folder counts as installed only while the journal exists under .vk-game-update.
TEST_F(InspectCommand, AJournalAloneCountsAsInstalled) {
  fs::remove_all(season);
  fs::create_directories(season);
  leave_pending_journal();
  EXPECT_EQ(t.call("is_game_installed", {{"installationRoot", root.path().string()}, {"season", 2}}),
            Result<Json>(true));
  fs::remove(season / ".vk-game-update" / "journal.json");
  EXPECT_EQ(t.call("is_game_installed", {{"installationRoot", root.path().string()}, {"season", 2}}),
            Result<Json>(false));
}

}  // namespace
}  // namespace vk
