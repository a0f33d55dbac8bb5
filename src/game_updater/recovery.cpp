#include "game_updater/recovery.h"

#include <string>

#include "game_updater/blocked.h"
#include "game_updater/durable_steps.h"
#include "game_updater/safe_paths.h"
#include "game_updater/targets.h"
#include "game_updater/transaction.h"
#include "game_updater/workspace.h"
#include "platform/fs.h"

namespace vk {

namespace {

bool is_present(const std::filesystem::path& path) {
  auto kind = platform::look_up(path, platform::Links::follow);
  return kind && *kind != platform::FileKind::missing;
}

/// Undoes one entry. Every state a crash can leave an entry in is one of: untouched, moved
/// aside (its old name possibly still there too), moved aside with the new content in place, or
/// already undone.
Result<void> undo_entry(const std::filesystem::path& season_folder, const std::filesystem::path& workspace,
                        const JournalFile& entry, std::size_t n) {
  VK_TRY_VOID(check_relative_path(entry.path));
  const auto target = VK_TRY(resolve_target(season_folder, entry.path, Missing::allowed));
  const auto backup = VK_TRY(resolve_target(workspace, std::string(kBackupFolderName) + "/" + std::to_string(n),
                                            Missing::allowed));
  if (is_present(backup)) {
    const auto backup_sha256 = VK_TRY(inspect_target(backup));
    if (!entry.old_sha256 || backup_sha256 != entry.old_sha256) return blocked("rollback backup does not match");
    if (is_present(target)) {
      // Besides the new content, the old one: a file system that does not order its metadata
      // writes can keep, after a power cut, the name a file was moved away from as well as its
      // backup, both with the old content.
      const auto current = VK_TRY(inspect_target(target));
      const bool explained = (entry.new_sha256 && current == entry.new_sha256) || current == entry.old_sha256;
      if (!explained) return blocked("updated file changed before recovery");
      VK_TRY_VOID(remove_file(target, "rollback.remove", "cannot remove failed update file"));
    }
    VK_TRY_VOID(rename_file(backup, target, "rollback.restore", "cannot restore previous game file"));
    return flush_folder(target.parent_path(), "rollback.folder.flush", "cannot restore previous game file");
  }
  if (!entry.old_sha256) {
    if (!is_present(target)) return {};
    if (VK_TRY(inspect_target(target)) != entry.new_sha256) return blocked("new file changed before recovery");
    VK_TRY_VOID(remove_file(target, "rollback.undo", "cannot undo new game file"));
    return flush_folder(target.parent_path(), "rollback.folder.flush", "cannot undo new game file");
  }
  if (VK_TRY(inspect_target(target)) != entry.old_sha256) return blocked("original file is missing during recovery");
  return {};
}

Result<void> restore_receipt(const std::filesystem::path& season_folder, const std::optional<Receipt>& previous) {
  const auto receipt = VK_TRY(resolve_target(season_folder, kReceiptFileName, Missing::allowed));
  if (previous) {
    // A transaction stopped before its new receipt was written left the previous one in place;
    // rewriting it would need space a full disk no longer has.
    // Only what an interrupted write left beside it goes.
    if (auto current = read_receipt(season_folder); current && *current == previous) {
      return discard_unfinished_metadata(receipt);
    }
    return write_receipt(season_folder, *previous);
  }
  if (!is_present(receipt)) return {};
  VK_TRY_VOID(remove_file(receipt, "rollback.receipt.remove", "cannot restore version metadata"));
  return flush_folder(season_folder, "rollback.receipt.flush", "cannot restore version metadata");
}

/// A committed transaction: every file must already be as the journal says it ends.
Result<void> roll_forward(const std::filesystem::path& season_folder, const std::filesystem::path& workspace,
                          const Journal& journal, const Season& season) {
  for (const JournalFile& entry : journal.files) {
    VK_TRY_VOID(check_relative_path(entry.path));
    const auto target = VK_TRY(resolve_target(season_folder, entry.path, Missing::allowed));
    if (VK_TRY(inspect_target(target)) != entry.new_sha256) return blocked("committed update changed before recovery");
  }
  VK_TRY_VOID(validate_runtime(season_folder, season));
  return finish_transaction(workspace, journal.files.size());
}

}  // namespace

Result<void> roll_back(const std::filesystem::path& season_folder, const std::filesystem::path& workspace,
                       const Journal& journal) {
  for (std::size_t n = journal.files.size(); n-- > 0;) {
    VK_TRY_VOID(undo_entry(season_folder, workspace, journal.files[n], n));
  }
  VK_TRY_VOID(restore_receipt(season_folder, journal.previous_receipt));
  VK_TRY_VOID(remove_staged_files(workspace));
  return remove_file(workspace / kJournalFileName, "rollback.journal.delete", "cannot finish update recovery");
}

Result<void> recover_pending_transaction(const std::filesystem::path& season_folder,
                                         const std::filesystem::path& workspace, const Season& season) {
  const Journal journal = VK_TRY(load_journal(workspace, season.number, kSeasonPlatformWord));
  if (journal.committed) return roll_forward(season_folder, workspace, journal, season);
  return roll_back(season_folder, workspace, journal);
}

}  // namespace vk
