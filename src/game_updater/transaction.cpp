#include "game_updater/transaction.h"


#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game_updater/blocked.h"
#include "game_updater/case_fold.h"
#include "game_updater/durable_steps.h"
#include "game_updater/fault_point.h"
#include "game_updater/hash_ahead.h"
#include "game_updater/recovery.h"
#include "game_updater/safe_paths.h"
#include "game_updater/staged_content.h"
#include "game_updater/store_cleanup.h"
#include "game_updater/targets.h"
#include "game_updater/workspace.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

constexpr std::uint32_t kDefaultFileMode = 0644;

std::string backup_relative_path(std::size_t entry) {
  return std::string(kBackupFolderName) + "/" + std::to_string(entry);
}

std::filesystem::path cache_folder(const std::filesystem::path& workspace) { return workspace / kCacheFolderName; }

bool is_present(const std::filesystem::path& path) {
  auto kind = platform::look_up(path, platform::Links::follow);
  return kind && *kind != platform::FileKind::missing;
}

/// Creates the folders between the deepest existing one and `folder`. Each new entry's parent
/// joins `touched`, to be flushed with the step's other folders. The existing part was resolved
/// without links by the caller.
Result<void> create_folders(const std::filesystem::path& folder, std::set<std::filesystem::path>& touched) {
  std::vector<std::filesystem::path> missing;
  for (auto at = folder; !is_present(at); at = at.parent_path()) missing.push_back(at);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    VK_TRY_VOID(make_folder(*it, "folder.create", "cannot create game directory"));
    touched.insert(it->parent_path());
  }
  return {};
}

/// As many hashing threads as the planning uses.
unsigned hash_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

std::string staged_name(std::size_t entry) { return std::string(kInstallingFileName) + "." + std::to_string(entry); }

/// The base files must still be the build the plan was made for (or already carry their new
/// content), this time hashed in full.
Result<void> recheck_base(const std::filesystem::path& season_folder, const GameUpdateManifest& manifest,
                          const FileHasher& hasher) {
  for (const FileIdentity& identity : manifest.identities) {
    VK_TRY_VOID(check_relative_path(identity.path));
    const auto target = VK_TRY(resolve_target(season_folder, identity.path, Missing::not_allowed));
    const std::string folded = fold_case(identity.path);
    bool carries_new_content = false;
    for (const UpdateFile& file : manifest.files) {
      if (fold_case(file.path) != folded) continue;
      auto matches = matches_identity(target, file.bytes, file.sha256, hasher);
      if (matches && *matches) {
        carries_new_content = true;
        break;
      }
    }
    const bool is_base = VK_TRY(matches_identity(target, identity.bytes, identity.sha256, hasher));
    if (!carries_new_content && !is_base) return blocked("installed game changed while preparing update");
  }
  return {};
}

/// The journal of the plan, before anything in the season has changed.
Result<Journal> make_journal(const UpdatePlan& plan, const GameUpdateManifest& manifest,
                             const std::filesystem::path& workspace, const FileHasher& hasher) {
  Journal journal;
  journal.season = manifest.season;
  journal.platform = manifest.platform;
  journal.revision = manifest.revision;
  for (const UpdateFile& file : plan.files_to_download) {
    VK_TRY_VOID(check_relative_path(file.path));
    const auto target = VK_TRY(resolve_target(plan.season_folder, file.path, Missing::allowed));
    const auto old_sha256 = VK_TRY(inspect_target(target, hasher));
    journal.files.push_back({file.path, old_sha256, ascii_lower(file.sha256), file.mode});
  }
  for (const FileIdentity& file : plan.files_to_remove) {
    VK_TRY_VOID(check_relative_path(file.path));
    const auto target = VK_TRY(resolve_target(plan.season_folder, file.path, Missing::not_allowed));
    if (!VK_TRY(matches_identity(target, file.bytes, file.sha256, hasher))) {
      return blocked("obsolete file changed before installation");
    }
    journal.files.push_back({file.path, ascii_lower(file.sha256), std::nullopt, std::nullopt});
  }
  for (std::size_t n = 0; n < journal.files.size(); ++n) {
    const auto backup = VK_TRY(resolve_target(workspace, backup_relative_path(n), Missing::allowed));
    if (is_present(backup)) return blocked("unexpected previous update backup");
  }
  journal.previous_receipt = VK_TRY(read_receipt(plan.season_folder));
  return journal;
}

}  // namespace

std::unique_ptr<HashAhead> rehash_targets(const std::filesystem::path& season_folder, const Journal& journal) {
  // Digests remembered from the planning do not decide what may be moved aside or deleted: a
  // write through a shared mapping changes a file without moving its times. So every file the
  // journal replaces or deletes is hashed again, several at a time, from the moment the journal
  // is written on: while its flush and the staging wait for the disk, and while apply_journal
  // moves aside those already done. A path that does not resolve is left to apply_journal,
  // which fails on it.
  auto rehash = std::make_unique<HashAhead>(hash_threads());
  for (const JournalFile& entry : journal.files) {
    if (!check_relative_path(entry.path)) continue;
    const auto target = resolve_target(season_folder, entry.path, Missing::allowed);
    if (!target) continue;
    if (auto size = platform::regular_file_size(*target)) rehash->schedule(*target, *size);
  }
  rehash->start();
  return rehash;
}

Result<void> remove_staged_files(const std::filesystem::path& workspace, std::span<const std::filesystem::path> keep) {
  std::error_code error;
  std::vector<std::filesystem::path> staged;
  for (std::filesystem::directory_iterator it(workspace, error), end; !error && it != end; it.increment(error)) {
    const std::string name = platform::utf8_of(it->path().filename());
    const bool kept = std::ranges::find(keep, it->path()) != keep.end();
    if (!kept && (name == kInstallingFileName || name.starts_with(std::string(kInstallingFileName) + "."))) {
      staged.push_back(it->path());
    }
  }
  if (error) return blocked("cannot replace staged file");
  return remove_files(staged, "installing.remove", "cannot replace staged file");
}

Result<void> apply_journal(const std::filesystem::path& season_folder, const std::filesystem::path& workspace,
                           const Journal& journal, const Season& season, StagedContent* staged_ahead,
                           HashAhead* rehash) {
  // The work goes in three steps: every new content is staged in the workspace; every file the
  // journal replaces or deletes is moved aside; the staged files are renamed onto their targets.
  // The last two end with one flush of everything they changed. Whatever a crash interrupts,
  // each entry is untouched, moved aside, or moved aside with its new content in place, which
  // is what recovery undoes or finishes; staged copies are only the workspace's. Staging first
  // lets the disk write the new content while the old files are hashed again (below).
  std::vector<std::filesystem::path> targets;
  targets.reserve(journal.files.size());
  for (const JournalFile& entry : journal.files) {
    VK_TRY_VOID(check_relative_path(entry.path));
    targets.push_back(VK_TRY(resolve_target(season_folder, entry.path, Missing::allowed)));
  }

  std::unique_ptr<HashAhead> own_rehash;
  if (!rehash) {
    own_rehash = rehash_targets(season_folder, journal);
    rehash = own_rehash.get();
  }

  // Each copy is hashed as it is written: the bytes staged are the bytes verified. The manifest's
  // mode wins; otherwise a replaced file keeps its own bits (an executable stays executable).
  // A content copied ahead (verified as it was written) is renamed to its first entry's name.
  VK_TRY_VOID(remove_staged_files(workspace, staged_ahead ? staged_ahead->paths() : std::vector<std::filesystem::path>{}));
  std::vector<std::size_t> installed;
  std::vector<std::filesystem::path> staged;
  std::vector<std::size_t> copied;  // the entries of `installed` copied here, in `copies` order
  std::vector<CopyJob> copies;
  for (std::size_t n = 0; n < journal.files.size(); ++n) {
    const JournalFile& entry = journal.files[n];
    if (!entry.new_sha256) continue;
    const auto mode = entry.mode.value_or(permission_bits(targets[n]).value_or(kDefaultFileMode));
    staged.push_back(VK_TRY(resolve_target(workspace, staged_name(n), Missing::allowed)));
    installed.push_back(n);
    if (auto ahead = staged_ahead ? staged_ahead->take(*entry.new_sha256) : std::nullopt) {
      VK_TRY_VOID(rename_file(*ahead, staged.back(), "installing.rename", "cannot prepare game file"));
      VK_TRY_VOID(set_permission_bits(staged.back(), mode, "cannot prepare game file"));
      continue;
    }
    auto store_file = VK_TRY(resolve_target(cache_folder(workspace), *entry.new_sha256, Missing::allowed));
    copies.push_back({std::move(store_file), staged.back(), mode});
    copied.push_back(n);
  }
  const auto digests = VK_TRY(copy_and_hash_together(copies, "installing.copy", "cannot prepare game file"));
  for (std::size_t i = 0; i < copied.size(); ++i) {
    if (digests[i] != journal.files[copied[i]].new_sha256) return blocked("verified update cache was modified");
  }

  const FileHasher hasher = [rehash](const std::filesystem::path& path) { return rehash->hash(path); };
  std::vector<std::filesystem::path> backups;
  std::set<std::filesystem::path> left;  // the folders files were moved out of
  for (std::size_t n = 0; n < journal.files.size(); ++n) {
    const auto& target = targets[n];
    if (VK_TRY(inspect_target(target, hasher)) != journal.files[n].old_sha256) {
      return blocked("game file changed while preparing update");
    }
    if (is_present(target)) {
      backups.push_back(backup_path(workspace, n));
      VK_TRY_VOID(rename_file(target, backups.back(), "backup.rename", "cannot back up game file"));
      left.insert(target.parent_path());
    }
  }
  if (!backups.empty()) {
    VK_TRY_VOID(flush_files(backups, "backup.flush", "cannot flush verified game file"));
    // The folders the files left are flushed with the backup folder: a file system that does not
    // order its metadata writes could otherwise keep a file's old name beside its backup.
    std::vector<std::filesystem::path> moved(left.begin(), left.end());
    moved.push_back(workspace / kBackupFolderName);
    VK_TRY_VOID(flush_folders(moved, "backup.folder.flush", "cannot flush verified game file"));
  }

  std::set<std::filesystem::path> touched;
  for (const std::size_t n : installed) VK_TRY_VOID(create_folders(targets[n].parent_path(), touched));
  VK_TRY_VOID(flush_files(staged, "installing.flush", "cannot flush verified game file"));
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const auto& target = targets[installed[i]];
    VK_TRY_VOID(rename_file(staged[i], target, "target.rename", "cannot install game file"));
    touched.insert(target.parent_path());
  }
  const std::vector<std::filesystem::path> folders(touched.begin(), touched.end());
  VK_TRY_VOID(flush_folders(folders, "target.folder.flush", "cannot flush verified game file"));

  VK_TRY_VOID(validate_runtime(season_folder, season));
  fault_point("receipt.write");
  return write_receipt(season_folder, Receipt{1, journal.season, journal.platform, journal.revision});
}

Result<void> finish_transaction(const std::filesystem::path& workspace, std::size_t entries) {
  std::vector<std::filesystem::path> backups;
  for (std::size_t n = 0; n < entries; ++n) {
    auto backup = VK_TRY(resolve_target(workspace, backup_relative_path(n), Missing::allowed));
    if (is_present(backup)) backups.push_back(std::move(backup));
  }
  VK_TRY_VOID(remove_files(backups, "backup.delete", "cannot clean update backup"));
  // The backups must be gone for good before the journal that explains them is: a backup left
  // without its journal would block every later update.
  if (entries > 0) {
    VK_TRY_VOID(flush_folder(workspace / kBackupFolderName, "backup.folder.flush", "cannot clean update backup"));
  }
  return remove_file(workspace / kJournalFileName, "journal.delete", "cannot finish update");
}

Result<void> install_transaction(const UpdatePlan& plan, const GameUpdateManifest& manifest, const Season& season,
                                 const FileHasher& hasher, StagedContent* staged) {
  fault_point("transaction.begin");
  const auto workspace = VK_TRY(prepare_workspace(plan.season_folder));
  for (const UpdateFile& file : plan.files_to_download) {
    const auto store_file = VK_TRY(resolve_target(cache_folder(workspace), ascii_lower(file.sha256), Missing::allowed));
    if (!VK_TRY(matches_identity(store_file, file.bytes, file.sha256, hasher))) {
      return blocked("verified update cache was modified");
    }
  }
  VK_TRY_VOID(recheck_base(plan.season_folder, manifest, hasher));
  const Journal journal = VK_TRY(make_journal(plan, manifest, workspace, hasher));

  fault_point("journal.write");
  const auto rehash = rehash_targets(plan.season_folder, journal);
  VK_TRY_VOID(write_journal(workspace, journal));
  auto applied = apply_journal(plan.season_folder, workspace, journal, season, staged, rehash.get());
  if (applied) {
    Journal committed = journal;
    committed.committed = true;
    fault_point("journal.commit");
    applied = write_journal(workspace, committed);
    // The committed journal may already lie in place with only its flush failed. A roll-back
    // under it, if stopped, would leave a committed journal over half-restored files, which no
    // later recovery could explain: first make the journal on disk say "not committed" again.
    // Should even that fail, nothing more is touched; every file is still new with its backup
    // beside it, which recovery finishes from either journal.
    if (!applied) {
      fault_point("journal.uncommit");
      // A committed journal that never reached its name (the disk was full, say) left the one
      // on disk saying "not committed": nothing to write, so a full disk still rolls back.
      const auto on_disk = load_journal(workspace, season.number, kSeasonPlatformWord);
      const bool uncommitted_on_disk = on_disk && !on_disk->committed;
      if (!uncommitted_on_disk && !write_journal(workspace, journal)) return fail(std::string(kRecoveryRequired));
    }
  }
  if (!applied) {
    if (!roll_back(plan.season_folder, workspace, journal)) return fail(std::string(kRecoveryRequired));
    return applied;
  }
  VK_TRY_VOID(finish_transaction(workspace, journal.files.size()));
  remove_unneeded_store_files(cache_folder(workspace), manifest);
  return {};
}

}  // namespace vk
