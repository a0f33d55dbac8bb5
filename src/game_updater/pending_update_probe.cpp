/*
 * Answers whether a season folder holds a pending update, using lookups that never follow links
 * and never create anything. The checks run in order: the season folder, then the workspace
 * folder, then a regular owner file that holds the owner marker, then the cache and backup folders
 * (absent or directories), and finally a journal that loads for this season and platform. The
 * first failed check answers false.
 */
#include "game_updater/pending_update_probe.h"

#include "game_updater/records.h"
#include "game_updater/targets.h"
#include "game_updater/workspace.h"
#include "platform/fs.h"

namespace vk {

namespace {

using platform::FileKind;
using platform::Links;

bool is_kind(const std::filesystem::path& path, std::initializer_list<FileKind> kinds) {
  // With links not followed, a symbolic link reports its own kind and matches none of the kinds
  // asked for.
  auto kind = platform::look_up(path, Links::dont_follow);
  // A lookup that fails counts as a mismatch, in keeping with the probe's "every problem answers
  // false" rule.
  if (!kind) return false;
  for (FileKind allowed : kinds) {
    if (*kind == allowed) return true;
  }
  return false;
}

bool owner_is_marker(const std::filesystem::path& workspace) {
  // The owner entry may be missing at this point; a missing one then fails the regular-file check.
  auto owner = resolve_target(workspace, kOwnerFileName, Missing::allowed);
  return owner && is_kind(*owner, {FileKind::regular}) && holds_owner_marker(*owner);
}

}  // namespace

// Looks only, never creates or repairs, and may run while an update writes: every problem
// simply means "no pending update".
bool probe_pending_update(const std::filesystem::path& season_folder, const Season& season) {
  if (!is_kind(season_folder, {FileKind::directory})) return false;
  const auto workspace = workspace_path(season_folder);
  if (!is_kind(workspace, {FileKind::directory})) return false;
  if (!owner_is_marker(workspace)) return false;
  // Absent is allowed because these folders are not always present in the workspace; a file or
  // link in their place answers false.
  for (std::string_view folder : {kCacheFolderName, kBackupFolderName}) {
    if (!is_kind(workspace / folder, {FileKind::missing, FileKind::directory})) return false;
  }
  // load_journal also refuses journals of another season, platform or schema and malformed
  // entries, so only a journal this game could resume counts.
  return load_journal(workspace, season.number, kSeasonPlatformWord).has_value();
}

}  // namespace vk
