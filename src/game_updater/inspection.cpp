/*
 * Decides what an update would change in an installed season. resolve_season_folder finds and
 * checks the canonical season folder; plan_update validates the manifest, refuses while a journal
 * is pending and runs a Planner, which queues likely hashes on a HashAhead, then checks bases, new
 * files and removed files in manifest order and totals the result. inspect_update wraps that plan
 * for the command.
 */
#include "game_updater/inspection.h"


#include <algorithm>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "game_updater/blocked.h"
#include "game_updater/case_fold.h"
#include "game_updater/hash_ahead.h"
#include "game_updater/records.h"
#include "game_updater/safe_paths.h"
#include "game_updater/targets.h"
#include "game_updater/workspace.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

using platform::FileKind;
using platform::Links;

constexpr std::string_view kBaseMismatch = "installed game does not match the supported base";

bool has_pending_journal(const std::filesystem::path& season_folder) {
  auto kind = platform::look_up(workspace_path(season_folder) / kJournalFileName, Links::follow);
  return kind && *kind != FileKind::missing;
}

/// The comparison itself, in manifest order. Hashes come from `hashes`, which may have
/// computed them ahead of time; nothing else depends on that.
class Planner {
 public:
  Planner(const GameUpdateManifest& manifest, const std::filesystem::path& season_folder, Hashing hashing,
          const FileHasher& hasher)
      : m_manifest(manifest), m_folder(season_folder), m_hashing(hashing), m_hashes(hash_threads(), hasher) {
    // Several manifest files may fold to one key, and a base identity finds its replacements
    // whatever the letter case.
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
      m_files_by_folded_path[fold_case(manifest.files[i].path)].push_back(i);
    }
  }

  /// Queues every file the comparison below is going to hash, as far as the disk tells now.
  void hash_ahead() {
    for (const FileIdentity& identity : m_manifest.identities) {
      if (!hashes_base(identity)) continue;
      // A path that fails to resolve is skipped here; check_base in run() reports that failure
      // itself.
      auto path = resolve_target(m_folder, identity.path, Missing::not_allowed);
      if (!path) continue;
      const auto size = platform::regular_file_size(*path);
      if (!size) continue;
      // Only a file whose current size equals the base size or a replacement's size is queued; any
      // other that gets hashed later is hashed on the caller's thread by HashAhead::hash.
      bool wanted = *size == identity.bytes;
      for (std::size_t i : replacements_of(identity)) wanted = wanted || *size == m_manifest.files[i].bytes;
      if (wanted) m_hashes.schedule(*path, *size);
    }
    // Files to write or remove may be absent, so they resolve with Missing::allowed; only a
    // regular file of exactly the listed size is queued.
    auto schedule_if_same_size = [this](std::string_view relative, std::uint64_t bytes) {
      auto path = resolve_target(m_folder, relative, Missing::allowed);
      if (!path) return;
      if (const auto size = platform::regular_file_size(*path); size && *size == bytes) m_hashes.schedule(*path, *size);
    };
    for (const UpdateFile& file : m_manifest.files) schedule_if_same_size(file.path, file.bytes);
    for (const FileIdentity& file : m_manifest.removed_files) schedule_if_same_size(file.path, file.bytes);
    m_hashes.start();
  }

  Result<UpdatePlan> run() {
    UpdatePlan plan;
    plan.season_folder = m_folder;
    // Every base is checked before any file is compared, so a mismatched base blocks the plan
    // whatever the later files hold.
    for (const FileIdentity& identity : m_manifest.identities) VK_TRY_VOID(check_base(identity));

    for (const UpdateFile& file : m_manifest.files) {
      VK_TRY_VOID(check_relative_path(file.path));
      const auto path = VK_TRY(resolve_target(m_folder, file.path, Missing::allowed));
      if (!VK_TRY(matches(path, file.bytes, file.sha256))) plan.files_to_download.push_back(file);
    }

    for (const FileIdentity& file : m_manifest.removed_files) {
      VK_TRY_VOID(check_relative_path(file.path));
      const auto path = VK_TRY(resolve_target(m_folder, file.path, Missing::allowed));
      auto kind = platform::look_up(path, Links::follow);
      if (!kind || *kind == FileKind::missing) continue;  // already gone
      // A removed file that no longer matches its listed identity blocks the whole plan, so a
      // modified file is not deleted.
      if (!VK_TRY(matches(path, file.bytes, file.sha256))) {
        return blocked("obsolete file was modified; it has not been deleted");
      }
      plan.files_to_remove.push_back(file);
    }

    const auto receipt = VK_TRY(read_receipt(m_folder));
    if (receipt) {
      if (receipt->schema_version != 1 || receipt->season != m_manifest.season ||
          receipt->platform != m_manifest.platform) {
        return blocked("installed version belongs to a different game");
      }
      plan.installed_revision = receipt->revision;
    }

    std::unordered_set<std::string> counted;
    for (const UpdateFile& file : plan.files_to_download) {
      // Each content counts once by lower-cased SHA-256: two 100-byte files with the same digest
      // add 100, while changed_files counts both.
      if (counted.insert(ascii_lower(file.sha256)).second) plan.download_bytes += file.bytes;
    }
    plan.changed_files = plan.files_to_download.size() + plan.files_to_remove.size();
    plan.available = plan.changed_files != 0;
    return plan;
  }

 private:
  // hardware_concurrency may report 0, which the clamp raises to 1; at most 4 threads.
  static unsigned hash_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

  // Under small_files only bases up to 33554432 bytes (32 MiB) are hashed; e.g. a 40 MiB base is
  // judged by size alone.
  bool hashes_base(const FileIdentity& identity) const {
    return m_hashing == Hashing::full || identity.bytes <= kInspectionHashLimit;
  }

  const std::vector<std::size_t>& replacements_of(const FileIdentity& identity) const {
    static const std::vector<std::size_t> kNone;
    auto it = m_files_by_folded_path.find(fold_case(identity.path));
    return it == m_files_by_folded_path.end() ? kNone : it->second;
  }

  // Routes every digest through m_hashes, so a scheduled file's digest is computed once and reused
  // by every comparison that asks.
  Result<bool> matches(const std::filesystem::path& path, std::uint64_t bytes, std::string_view sha256) {
    return matches_identity(path, bytes, sha256, [this](const std::filesystem::path& p) { return m_hashes.hash(p); });
  }

  /// A base file must be the build the update was made for, or already carry its new content.
  Result<void> check_base(const FileIdentity& identity) {
    VK_TRY_VOID(check_relative_path(identity.path));
    const auto path = VK_TRY(resolve_target(m_folder, identity.path, Missing::not_allowed));
    const auto& replacements = replacements_of(identity);
    if (hashes_base(identity)) {
      bool new_content = false;
      // A failed replacement comparison counts as no match instead of ending the check; only the
      // base comparison below can fail the step.
      for (std::size_t i : replacements) {
        const UpdateFile& file = m_manifest.files[i];
        auto already = matches(path, file.bytes, file.sha256);
        new_content = new_content || (already && *already);
      }
      const bool base = VK_TRY(matches(path, identity.bytes, identity.sha256));
      if (!new_content && !base) return blocked(kBaseMismatch);
      return {};
    }
    // Large bases are looked at through links and pass if their size equals the base size or any
    // replacement's, e.g. a 40 MiB base already replaced by a 41 MiB file passes on the
    // replacement's size.
    const auto status = platform::entry_status(path, Links::follow);
    if (!status || status->kind == FileKind::missing) return blocked("cannot inspect base identity");
    const std::uint64_t size = status->size;
    if (size == identity.bytes) return {};
    for (std::size_t i : replacements) {
      if (m_manifest.files[i].bytes == size) return {};
    }
    return blocked(kBaseMismatch);
  }

  const GameUpdateManifest& m_manifest;
  const std::filesystem::path m_folder;
  const Hashing m_hashing;
  std::unordered_map<std::string, std::vector<std::size_t>> m_files_by_folded_path;
  HashAhead m_hashes;
};

}  // namespace

Result<std::filesystem::path> resolve_season_folder(std::string_view installation_folder, const Season& season) {
  const std::filesystem::path root = platform::path_from_utf8(installation_folder);
  if (!root.is_absolute()) return blocked("installation folder must be absolute");
  auto canonical = platform::canonical_path(root);
  if (!canonical) return blocked("installation folder is missing");
  const std::filesystem::path folder = *canonical / season.folder_name;
  auto kind = platform::look_up(folder, Links::dont_follow);
  if (!kind || *kind == FileKind::missing) return blocked("season is not installed");
  if (*kind != FileKind::directory) return blocked("unsafe season directory");
  // The executable is required only when no journal is pending; resolve_target's failure is
  // returned as it stands.
  if (!has_pending_journal(folder)) VK_TRY(resolve_target(folder, season.executable, Missing::not_allowed));
  return folder;
}

Result<UpdatePlan> plan_update(std::string_view installation_folder, const Season& season,
                               const GameUpdateManifest& manifest, Hashing hashing, std::string_view trusted_host,
                               const FileHasher& hasher) {
  VK_TRY_VOID(validate_manifest(manifest, season, trusted_host));
  const auto folder = VK_TRY(resolve_season_folder(installation_folder, season));
  // Returned through fail rather than blocked, so the caller gets the bare recovery code.
  if (has_pending_journal(folder)) return fail(std::string(kRecoveryRequired));
  Planner planner(manifest, folder, hashing, hasher);
  planner.hash_ahead();
  return planner.run();
}

Json inspection_to_json(const UpdateInspection& inspection) {
  Json out = Json::object();
  out["revision"] = inspection.revision;
  out["installed_revision"] = inspection.installed_revision ? Json(*inspection.installed_revision) : Json(nullptr);
  out["available"] = inspection.available;
  out["changed_files"] = inspection.changed_files;
  out["download_bytes"] = inspection.download_bytes;
  out["requires_new_game"] = inspection.requires_new_game;
  return out;
}

Result<UpdateInspection> inspect_update(std::string_view installation_folder, const Season& season,
                                        const GameUpdateManifest& manifest, std::string_view trusted_host) {
  VK_TRY_VOID(validate_manifest(manifest, season, trusted_host));
  const auto folder = VK_TRY(resolve_season_folder(installation_folder, season));
  UpdateInspection inspection;
  inspection.revision = manifest.revision;
  inspection.requires_new_game = manifest.requires_new_game;
  if (has_pending_journal(folder)) {
    // Applying will finish or undo the earlier transaction first; until then everything counts.
    inspection.available = true;
    inspection.changed_files = manifest.files.size() + manifest.removed_files.size();
    // Unlike plan_update, these bytes are summed per file with no deduplication by digest.
    for (const UpdateFile& file : manifest.files) inspection.download_bytes += file.bytes;
    return inspection;
  }
  // plan_update repeats validation and folder resolution and checks the journal again, so a
  // journal that appears in between yields the recovery failure.
  const UpdatePlan plan = VK_TRY(plan_update(installation_folder, season, manifest, Hashing::small_files, trusted_host));
  inspection.installed_revision = plan.installed_revision;
  inspection.available = plan.available;
  inspection.changed_files = plan.changed_files;
  inspection.download_bytes = plan.download_bytes;
  return inspection;
}

}  // namespace vk
