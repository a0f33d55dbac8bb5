// Kills a real process running apply_game_update at every file-system step of a multi-file
// update (and at every step of the roll-back that follows an interruption), then proves that
// the next apply_game_update always finds a consistent season and finishes the update.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "testing/crash_child_runner.h"
#include "testing/update_scenario.h"
#include "config/config.h"
#include "platform/fs.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"

namespace vk::testing {
namespace {

class CrashConsistency : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario = UpdateScenario::standard(scratch / "games", std::string(compiled_config().hosts.storage_host));
    std::filesystem::create_directories(scenario.installation_root);
    scenario.install_old_build();
    scenario.warm_content_store();
    // Content of an earlier update that the new manifest no longer names: the update removes it
    // from the store once committed.
    write_text(stale_store_file(), "content of an earlier update");
    write_text(scratch / "manifest.json", scenario.manifest().dump());
  }

  std::filesystem::path stale_store_file() const {
    return scenario.workspace() / "cache" / sha256_of("content of an earlier update");
  }

  ChildRun run(const std::string& stop) {
    return run_update_child(scratch.path(), scenario.installation_root, scratch / "manifest.json", stop);
  }

  /// After an interruption, the next call must first bring the season back to exactly one of
  /// the two builds: it is stopped as it starts its own transaction and the season inspected.
  void expect_consistent_after_recovery(const std::string& context) {
    const ChildRun recovered = run("step:journal.write");
    ASSERT_TRUE(recovered.killed) << context << ": the next update did not reach its transaction: "
                                  << recovered.answer;
    const FileTree now = scenario.current_tree();
    EXPECT_TRUE(now == scenario.old_tree() || now == scenario.new_tree()) << context << ": a mixed season";
    EXPECT_FALSE(std::filesystem::exists(scenario.workspace() / "journal.json")) << context;
    EXPECT_TRUE(std::filesystem::is_empty(scenario.workspace() / "backup")) << context;
    expect_store_and_saves_intact(context);
  }

  void expect_finishes(const std::string& context) {
    const ChildRun finished = run("none");
    ASSERT_EQ(finished.exit_code, 0) << context << ": " << finished.answer;
    EXPECT_EQ(scenario.current_tree(), scenario.new_tree()) << context;
    EXPECT_FALSE(std::filesystem::exists(scenario.workspace() / "journal.json")) << context;
    EXPECT_TRUE(std::filesystem::is_empty(scenario.workspace() / "backup")) << context;
    EXPECT_FALSE(std::filesystem::exists(stale_store_file())) << context;
    expect_store_and_saves_intact(context);
  }

  void expect_store_and_saves_intact(const std::string& context) {
    EXPECT_EQ(unverified_store_files(scenario.workspace()), std::vector<std::string>{}) << context;
    for (const auto& file : scenario.protected_files) {
      EXPECT_EQ(read_text(scenario.season_folder() / file.path), file.content) << context << ": " << file.path;
    }
  }

  void reset() {
    ASSERT_TRUE(platform::remove_tree(scenario.installation_root));
    SetUp();
  }

  ScratchDir scratch;
  UpdateScenario scenario;
};

TEST_F(CrashConsistency, EveryStepOfTheUpdateIsRecoverable) {
  const ChildRun clean = run("none");
  ASSERT_EQ(clean.exit_code, 0) << clean.answer;
  ASSERT_EQ(scenario.current_tree(), scenario.new_tree());
  const std::size_t steps = clean.trace.size();
  ASSERT_GT(steps, 20u) << "the update should pass many fault points";

  for (std::size_t k = 1; k <= steps; ++k) {
    reset();
    const std::string context = "killed at step " + std::to_string(k) + " (" + clean.trace[k - 1] + ")";
    const ChildRun killed = run("count:" + std::to_string(k));
    ASSERT_TRUE(killed.killed) << context << ": " << killed.answer;
    ASSERT_EQ(killed.trace.size(), k) << context;
    expect_store_and_saves_intact(context);
    expect_consistent_after_recovery(context);
    expect_finishes(context);
  }
}

TEST_F(CrashConsistency, EveryStepOfARollBackIsRecoverable) {
  // Interrupted just before the commit, with every file replaced: the roll-back has the most to
  // undo. Measure its steps, then kill it at each of them.
  ASSERT_TRUE(run("step:receipt.write").killed);
  const ChildRun measured = run("step:journal.write");
  ASSERT_TRUE(measured.killed) << measured.answer;
  EXPECT_EQ(scenario.current_tree(), scenario.old_tree());
  const std::size_t steps = measured.trace.size() - 1;
  ASSERT_GT(steps, 5u);

  for (std::size_t k = 1; k <= steps; ++k) {
    reset();
    const std::string context = "roll-back killed at step " + std::to_string(k) + " (" + measured.trace[k - 1] + ")";
    ASSERT_TRUE(run("step:receipt.write").killed) << context;
    ASSERT_TRUE(run("count:" + std::to_string(k)).killed) << context;
    expect_store_and_saves_intact(context);
    expect_consistent_after_recovery(context);
    EXPECT_EQ(scenario.current_tree(), scenario.old_tree()) << context << ": an uncommitted update must be undone";
    expect_finishes(context);
  }
}

TEST_F(CrashConsistency, ARollBackAfterAFailedCommitFlushIsRecoverable) {
  // The committed journal is renamed into place and its flush then fails (the process goes on):
  // the update is rolled back. Kill that roll-back at each of its steps.
  const std::string fail = "fail:journal.commit/metadata.flush";
  const ChildRun measured = run(fail);
  ASSERT_EQ(measured.exit_code, 1) << measured.answer;
  EXPECT_NE(measured.answer.find("cannot flush published update metadata"), std::string::npos) << measured.answer;
  EXPECT_EQ(scenario.current_tree(), scenario.old_tree());
  EXPECT_FALSE(std::filesystem::exists(scenario.workspace() / "journal.json"));
  const auto commit = std::find(measured.trace.begin(), measured.trace.end(), "journal.commit");
  ASSERT_NE(commit, measured.trace.end());
  const auto failed = std::find(commit, measured.trace.end(), "metadata.flush");
  ASSERT_NE(failed, measured.trace.end());
  const auto first = static_cast<std::size_t>(failed - measured.trace.begin()) + 2;
  ASSERT_LT(first, measured.trace.size());

  for (std::size_t k = first; k <= measured.trace.size(); ++k) {
    reset();
    const std::string context = "killed after the failed commit at step " + std::to_string(k) + " (" +
                                measured.trace[k - 1] + ")";
    ASSERT_TRUE(run(fail + ",count:" + std::to_string(k)).killed) << context;
    expect_store_and_saves_intact(context);
    expect_consistent_after_recovery(context);
    expect_finishes(context);
  }
}

TEST_F(CrashConsistency, AnOldFileBothAtItsPlaceAndAmongTheBackupsIsRestored) {
  // A file system that does not keep its metadata writes in order (vfat and exFAT game drives)
  // can keep, after a power cut, a file's new name among the backups and its old name as well:
  // the old file then stands in both places. Stopped once every file was moved aside, the
  // season is given that state for every backup.
  const ChildRun killed = run("step:installing.flush");
  ASSERT_TRUE(killed.killed) << killed.answer;
  const Json journal = Json::parse(read_text(scenario.workspace() / "journal.json"));
  std::size_t doubled = 0;
  for (std::size_t n = 0; n < journal["files"].size(); ++n) {
    const auto backup = scenario.workspace() / "backup" / std::to_string(n);
    if (!std::filesystem::exists(backup)) continue;
    std::filesystem::copy_file(backup, scenario.season_folder() / journal["files"][n]["path"].get<std::string>());
    ++doubled;
  }
  ASSERT_GT(doubled, 0u);
  expect_consistent_after_recovery("old files at their places and among the backups");
  EXPECT_EQ(scenario.current_tree(), scenario.old_tree());
  expect_finishes("the update after that recovery");
}

TEST_F(CrashConsistency, AGameFileWithoutWritePermissionIsReplacedAndRolledBack) {
  // A player, unlike root, cannot open such a file for writing; flushing it must not need to.
  // On Windows this makes it read-only, which binds every account: it can be neither replaced
  // nor deleted as it stands.
  const auto read_only = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                         std::filesystem::perms::others_read;
  std::filesystem::permissions(scenario.season_folder() / "game/script.rpyc", read_only);
  const ChildRun interrupted = run_update_child(scratch.path(), scenario.installation_root,
                                                scratch / "manifest.json", "step:receipt.write", Permissions::as_player);
  ASSERT_TRUE(interrupted.killed) << interrupted.answer;
  const ChildRun finished = run_update_child(scratch.path(), scenario.installation_root, scratch / "manifest.json",
                                             "none", Permissions::as_player);
  ASSERT_EQ(finished.exit_code, 0) << finished.answer;
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
#ifndef _WIN32
  // The new file keeps the old one's permission bits. Windows has none: a file the updater
  // writes stays writable there.
  struct stat info {};
  ASSERT_EQ(::stat((scenario.season_folder() / "game/script.rpyc").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
#endif
}

#ifdef _WIN32
/// Holds a file open the way an antivirus scanner or the indexer does: others may read it, but
/// not write, rename or delete it, until the hold ends.
class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& path)
      : m_handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() { release(); }
  bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
  void release() {
    if (held()) ::CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_handle;
};

TEST_F(CrashConsistency, AFileHeldOpenForAMomentIsWaitedFor) {
  HeldOpen scanner(scenario.season_folder() / "game/script.rpyc");
  ASSERT_TRUE(scanner.held());
  std::jthread release_soon([&scanner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    scanner.release();
  });
  const ChildRun finished = run("none");
  ASSERT_EQ(finished.exit_code, 0) << finished.answer;
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
  expect_store_and_saves_intact("a file held open for a moment");
}

TEST_F(CrashConsistency, AFileHeldOpenForGoodBlocksTheUpdateAndTheSeasonRecovers) {
  {
    HeldOpen scanner(scenario.season_folder() / "game/script.rpyc");
    ASSERT_TRUE(scanner.held());
    const ChildRun blocked = run("none");
    ASSERT_EQ(blocked.exit_code, 1) << blocked.answer;
    EXPECT_NE(blocked.answer.find("Game update blocked: "), std::string::npos) << blocked.answer;
    // Whatever the failed attempt left, the season is one build or the other.
    const FileTree now = scenario.current_tree();
    EXPECT_TRUE(now == scenario.old_tree() || now == scenario.new_tree()) << "a mixed season";
    expect_store_and_saves_intact("while the file was held");
  }
  expect_finishes("once the hold ended");
}

TEST_F(CrashConsistency, ALinkedFolderInTheSeasonIsRefusedAndNeverFollowed) {
  // The season's "game" folder replaced by a link to a copy outside it: the update must not
  // write through the link.
  const auto outside = scratch / "outside";
  std::filesystem::copy(scenario.season_folder() / "game", outside, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(platform::remove_tree(scenario.season_folder() / "game"));
  if (auto made = make_folder_link(scenario.season_folder() / "game", outside); !made) GTEST_SKIP() << made.error();
  std::map<std::string, std::string> outside_before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(outside)) {
    if (entry.is_regular_file()) outside_before[entry.path().lexically_relative(outside).generic_string()] = read_text(entry.path());
  }

  const ChildRun refused = run("none");
  ASSERT_EQ(refused.exit_code, 1) << refused.answer;
  EXPECT_NE(refused.answer.find("symbolic links and junctions are not update targets"), std::string::npos)
      << refused.answer;
  std::map<std::string, std::string> outside_after;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(outside)) {
    if (entry.is_regular_file()) outside_after[entry.path().lexically_relative(outside).generic_string()] = read_text(entry.path());
  }
  EXPECT_EQ(outside_after, outside_before);
}
#endif

}  // namespace
}  // namespace vk::testing
