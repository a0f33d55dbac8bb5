/*
 * Builds a game update from two build folders. Both are listed, and the next one is checked for
 * paths that differ only in letter case. Files are sorted into written, removed and identity
 * entries, and only the files whose digests are needed are hashed, in one pass. The manifest
 * filled from those digests must pass validate_manifest before anything is written. Upload files
 * are then copied, verified under a temporary name and renamed to their digest; UploadsGuard
 * deletes those this run created unless the manifest is published, which comes last.
 */
#include "publish/game_update.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "game_updater/case_fold.h"
#include "game_updater/safe_paths.h"
#include "publish/build_tree.h"
#include "publish/parallel_hash.h"
#include "publish/pending_file.h"
#include "publish/season_archive.h"

namespace vk::publish {

namespace fs = std::filesystem;

namespace {

// check_relative_path's error text may begin with this; it is cut so the reason stored in left_out
// reads on its own.
constexpr std::string_view kBlockedPrefix = "Game update blocked: ";
constexpr std::uint32_t kExecutableMode = 0755;  // 493
constexpr std::uint32_t kPlainMode = 0644;       // 420

std::string without_blocked_prefix(std::string text) {
  if (text.starts_with(kBlockedPrefix)) text.erase(0, kBlockedPrefix.size());
  return text;
}

/// Why a path may not be in a manifest, or nothing when it may.
std::optional<std::string> exclusion_reason(const std::string& path) {
  if (auto checked = check_relative_path(path); !checked) return without_blocked_prefix(checked.error());
  if (is_sealed_cache_path(path)) return "sealed cache files belong only to the canonical macOS bundle";
  return std::nullopt;
}

// Only the execute bits count: 0700 and 0711 become 0755, while 0640 and 0600 become 0644, so a
// change in other bits alone never makes a file differ.
std::uint32_t manifest_mode(std::uint32_t mode) { return (mode & 0111) != 0 ? kExecutableMode : kPlainMode; }

/// The files of a build by path.
std::map<std::string, const BuildEntry*> files_of(const BuildTree& tree) {
  // The pointers point into tree.entries, so the tree must outlive the map; folders are not
  // included.
  std::map<std::string, const BuildEntry*> files;
  for (const auto& entry : tree.entries) {
    if (!entry.folder) files.emplace(entry.path, &entry);
  }
  return files;
}

/// Refuses two files whose paths the launcher cannot tell apart.
Result<void> check_case_collisions(const BuildTree& tree) {
  std::unordered_map<std::string, std::string> seen;
  for (const auto& entry : tree.entries) {
    // Folders are folded too. Entries come sorted, so the path named first is the one that sorts
    // first, "game/Script.rpy" before "game/script.rpy".
    auto [it, fresh] = seen.emplace(fold_case(entry.path), entry.path);
    if (!fresh) {
      return fail(fmt::format("{}: {} and {} differ only in letter case; the launcher compares paths without regard to it",
                              tree.root.string(), it->second, entry.path));
    }
  }
  return {};
}

/// Removes the upload files this run made unless the run succeeded.
class UploadsGuard {
 public:
  ~UploadsGuard() {
    // make_game_update records only targets that did not exist before the run, so content already
    // in the folder survives a failure; removal errors are ignored.
    if (m_kept) return;
    std::error_code ignored;
    for (const auto& file : m_made) fs::remove(file, ignored);
  }
  void made(fs::path file) { m_made.push_back(std::move(file)); }
  void keep() { m_kept = true; }

 private:
  std::vector<fs::path> m_made;
  bool m_kept = false;
};

}  // namespace

Result<GameUpdate> make_game_update(const GameUpdateRequest& request) {
  if (!request.url_base.ends_with('/')) return fail(fmt::format("--url-base {}: must end with \"/\"", request.url_base));
  if (auto checked = check_storage_url(request.url_base, request.storage_host); !checked) {
    return fail(fmt::format("--url-base {}: {}", request.url_base, checked.error()));
  }
  if (request.url_base.find('?') != std::string::npos) return fail(fmt::format("--url-base {}: must have no query", request.url_base));
  if (!is_valid_revision(request.revision)) {
    return fail(fmt::format("--revision {}: 1 to 128 of the characters A-Z a-z 0-9 - . _", request.revision));
  }

  const BuildTree previous = VK_TRY(read_build_tree(request.previous));
  const BuildTree next = VK_TRY(read_build_tree(request.next));
  VK_TRY_VOID(check_case_collisions(next));
  const auto old_files = files_of(previous);
  const auto new_files = files_of(next);
  const std::string executable(request.season.executable);
  for (const auto* tree : {&previous, &next}) {
    const auto& files = tree == &previous ? old_files : new_files;
    // The executable must be a file at exactly this relative path in both builds;
    // old_files.at(executable) below relies on it.
    if (!files.contains(executable)) {
      return fail(fmt::format("{}: the season executable {} is not at the top of the folder", tree->root.string(), executable));
    }
  }

  GameUpdate result;
  std::set<std::string> left_out_paths;
  // Tells whether a path may enter the manifest; an excluded path goes into left_out with its
  // reason, at most once per path.
  auto allowed = [&](const std::string& path) {
    if (auto reason = exclusion_reason(path)) {
      if (left_out_paths.insert(path).second) result.left_out.push_back({path, *reason});
      return false;
    }
    return true;
  };

  // Removed files; a file only renamed in letter case cannot be expressed and is refused.
  std::unordered_map<std::string, std::string> new_by_fold;
  for (const auto& [path, entry] : new_files) new_by_fold.emplace(fold_case(path), path);
  std::vector<const BuildEntry*> removed;
  for (const auto& [path, entry] : old_files) {
    if (new_files.contains(path)) continue;
    // For example, "game/Intro.rpy" gone with "game/intro.rpy" new is refused rather than listed
    // as a removal.
    if (auto it = new_by_fold.find(fold_case(path)); it != new_by_fold.end()) {
      return fail(fmt::format("{}: {} becomes {}; the launcher cannot change only the letter case of a path",
                              request.next.string(), path, it->second));
    }
    // An excluded removed file, such as tokens.json in the tests, is not listed as removed and
    // appears in left_out instead.
    if (allowed(path)) removed.push_back(entry);
  }

  // Base identities: the executable, then the largest kept files of the previous build.
  std::vector<const BuildEntry*> kept;
  for (const auto& [path, entry] : old_files) {
    // The executable is skipped here because it always comes first, and excluded paths never
    // become identities.
    if (path != executable && new_files.contains(path) && !exclusion_reason(path)) kept.push_back(entry);
  }
  // Largest first; stable_sort keeps files of equal size in the map's path order.
  std::ranges::stable_sort(kept, [](const BuildEntry* a, const BuildEntry* b) { return a->bytes > b->bytes; });
  std::vector<const BuildEntry*> identities{old_files.at(executable)};
  for (const auto* entry : kept) {
    if (identities.size() == ManifestLimits::max_identities) break;
    identities.push_back(entry);
  }

  // What must be hashed: every candidate of the next build; of the previous build the files of
  // the same size (to tell changed from unchanged), the removed files and the identities.
  // (Protected files too: the command reports those that changed and were left out.)
  std::vector<const BuildEntry*> candidates;
  for (const auto& [path, entry] : new_files) candidates.push_back(entry);
  // A set of pointers, so a file that is both an identity and a same-size counterpart is hashed
  // once. An old file whose size differs is not hashed at all.
  std::set<const BuildEntry*> old_needed(removed.begin(), removed.end());
  old_needed.insert(identities.begin(), identities.end());
  for (const auto* entry : candidates) {
    if (auto it = old_files.find(entry->path); it != old_files.end() && it->second->bytes == entry->bytes) {
      old_needed.insert(it->second);
    }
  }
  std::vector<fs::path> to_hash;
  // hashed[i] describes to_hash[i], and digests[i] is paired with both below.
  std::vector<std::pair<bool, const BuildEntry*>> hashed;  // (from the next build, entry)
  std::uint64_t hash_bytes = 0;
  for (const auto* entry : candidates) {
    to_hash.push_back(request.next / entry->path);
    hashed.emplace_back(true, entry);
    hash_bytes += entry->bytes;
  }
  for (const auto* entry : old_needed) {
    to_hash.push_back(request.previous / entry->path);
    hashed.emplace_back(false, entry);
    hash_bytes += entry->bytes;
  }
  std::vector<std::string> digests;
  {
    ProgressMeter meter("Comparing builds", hash_bytes, request.progress);
    digests = VK_TRY(hash_files(to_hash, meter));
    meter.finish();
  }
  // Keyed by build and path, because a path present in both builds has two digests.
  std::map<std::pair<bool, std::string>, std::string> digest_of;
  for (std::size_t i = 0; i < hashed.size(); ++i) digest_of[{hashed[i].first, hashed[i].second->path}] = digests[i];
  auto identity_of = [&](bool from_next, const BuildEntry* entry) {
    return FileIdentity{entry->path, entry->bytes, digest_of.at({from_next, entry->path})};
  };

  GameUpdateManifest& manifest = result.manifest;
  manifest.schema_version = 1;
  manifest.season = request.season.number;
  manifest.platform = std::string(kSeasonPlatformWord);
  manifest.revision = request.revision;
  manifest.requires_new_game = request.requires_new_game;
  for (const auto* entry : identities) manifest.identities.push_back(identity_of(false, entry));
  for (const auto* entry : candidates) {
    const std::string& digest = digest_of.at({true, entry->path});
    // A file is skipped only when its previous version has a hashed, equal digest and the same
    // manifest mode; a size change leaves no old digest or a different one. check.sh in the tests
    // keeps its bytes but gains the execute bit, so it is written with mode 493.
    if (auto it = old_files.find(entry->path); it != old_files.end()) {
      const auto old_digest = digest_of.find({false, entry->path});
      const bool same_content = old_digest != digest_of.end() && old_digest->second == digest;
      if (same_content && manifest_mode(it->second->mode) == manifest_mode(entry->mode)) continue;
    }
    // allowed is asked only about files that differ, so an unchanged protected file never shows up
    // in left_out.
    if (!allowed(entry->path)) continue;
    // The URL is url_base followed by the digest, which is also the upload file's name.
    manifest.files.push_back(UpdateFile{entry->path, entry->bytes, digest, request.url_base + digest, manifest_mode(entry->mode)});
  }
  for (const auto* entry : removed) manifest.removed_files.push_back(identity_of(false, entry));
  if (manifest.files.empty()) {
    return fail(fmt::format("{}: no file to write differs from {}; an update must write at least one file",
                            request.next.string(), request.previous.string()));
  }
  if (auto valid = validate_manifest(manifest, request.season, request.storage_host); !valid) {
    return fail(fmt::format("the update from {} to {} is refused: {}", request.previous.string(), request.next.string(),
                            valid.error()));
  }

  // Upload files: copied under a temporary name, checked against the digest in the manifest
  // (the build may have changed since it was read), then renamed to the digest.
  std::error_code error;
  fs::create_directories(request.upload_folder, error);
  if (error) return fail(fmt::format("{}: {}", request.upload_folder.string(), error.message()));
  UploadsGuard uploads;
  std::set<std::string> copied;
  std::uint64_t upload_bytes = 0;
  // Files with the same content share one digest and one upload file, so their bytes are counted
  // once; the copy loop below reuses this set the same way.
  for (const auto& file : manifest.files) {
    if (copied.insert(file.sha256).second) upload_bytes += file.bytes;
  }
  copied.clear();
  {
    ProgressMeter meter("Copying upload files", upload_bytes, request.progress);
    for (const auto& file : manifest.files) {
      if (!copied.insert(file.sha256).second) continue;
      const fs::path target = request.upload_folder / file.sha256;
      fs::path temporary = target;
      temporary += ".publishing";
      // A temporary left behind by an earlier run is removed first.
      fs::remove(temporary, error);
      const std::string digest = VK_TRY(copy_and_hash(request.next / file.path, temporary, meter));
      // The digest is of the bytes actually copied, so a file that changed after hashing is caught
      // here rather than stored under the wrong name.
      if (digest != file.sha256) {
        fs::remove(temporary, error);
        return fail(fmt::format("{}: changed while the update was being made", (request.next / file.path).string()));
      }
      // Whether the target existed is noted before the rename replaces it, so UploadsGuard removes
      // only files this run created.
      const bool existed = fs::exists(target, error);
      fs::rename(temporary, target, error);
      if (error) {
        fs::remove(temporary, error);
        return fail(fmt::format("{}: {}", target.string(), error.message()));
      }
      if (!existed) uploads.made(target);
      ++result.upload_files;
      result.upload_bytes += file.bytes;
    }
    meter.finish();
  }

  // The manifest is written only after every upload file is in place, and the new upload files are
  // kept only once it is published.
  PendingFile pending(request.manifest_out);
  VK_TRY_VOID(pending.write(manifest_to_json(manifest).dump(2) + "\n"));
  VK_TRY_VOID(pending.publish());
  uploads.keep();
  return result;
}

}  // namespace vk::publish
