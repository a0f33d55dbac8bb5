#include "game_updater/workspace.h"

#include <string>

#include "game_updater/blocked.h"
#include "game_updater/durable_steps.h"
#include "game_updater/fault_point.h"
#include "game_updater/targets.h"
#include "platform/fs.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

using platform::FileAccess;
using platform::FileKind;
using platform::LinkCheck;
using platform::LinkFreeFile;
using platform::Links;

/// The name a new workspace is built under before it is renamed into place.
constexpr std::string_view kPreparingSuffix = ".preparing";

/// Removes what a crash left of an earlier preparation: the folder and at most its marker.
/// Anything else there (a link, a file, a folder with more in it) is not the engine's.
Result<void> clear_preparing(const std::filesystem::path& preparing) {
  auto kind = platform::look_up(preparing, Links::dont_follow);
  if (!kind) return blocked("cannot inspect update workspace");
  if (*kind == FileKind::missing) return {};
  if (*kind != FileKind::directory) return blocked("unsafe update workspace");
  if (platform::remove_entry(preparing / kOwnerFileName, LinkCheck::last_component) != 0) {
    return blocked("cannot prepare update workspace");
  }
  if (platform::remove_empty_folder(preparing) != 0) return blocked("cannot prepare update workspace");
  return {};
}

/// Writes the owner marker into a fresh folder and makes it durable.
Result<void> mark_workspace(const std::filesystem::path& folder) {
  fault_point("workspace.mark");
  auto owner = LinkFreeFile::open(folder / kOwnerFileName, FileAccess::create_new);
  if (!owner) return blocked("cannot mark update workspace");
  if (owner->write_all(kOwnerMarker) != 0 || owner->flush() != 0 || owner->close() != 0) {
    return blocked("cannot mark update workspace");
  }
  return flush_folder(folder, "workspace.mark.flush", "cannot mark update workspace");
}

/// Builds the workspace folder with its marker under a temporary name and renames it into
/// place, so the workspace never exists without its marker: a crash at any point leaves either
/// no workspace or a marked one (and at most a temporary folder, cleared by the next call).
Result<void> create_workspace(const std::filesystem::path& workspace) {
  std::filesystem::path preparing = workspace;
  preparing += kPreparingSuffix;
  VK_TRY_VOID(clear_preparing(preparing));
  fault_point("workspace.create");
  if (platform::make_folder(preparing, LinkCheck::last_component) != 0) {
    return blocked("cannot prepare update workspace");
  }
  VK_TRY_VOID(mark_workspace(preparing));
  fault_point("workspace.rename");
  if (platform::rename_entry(preparing, workspace, LinkCheck::last_component) != 0) {
    return blocked("cannot prepare update workspace");
  }
  return flush_folder(workspace.parent_path(), "workspace.folder.flush", "cannot mark update workspace");
}

}  // namespace

bool holds_owner_marker(const std::filesystem::path& owner) {
  auto file = LinkFreeFile::open(owner, FileAccess::read);
  if (!file) return false;
  std::byte buffer[kOwnerMarker.size() + 1];
  std::size_t filled = 0;
  while (filled < sizeof buffer) {
    const auto n = file->read(std::span(buffer).subspan(filled));
    if (!n) return false;
    if (*n == 0) break;
    filled += *n;
  }
  return std::string_view(reinterpret_cast<const char*>(buffer), filled) == kOwnerMarker;
}

namespace {

Result<void> prepare_store_folder(const std::filesystem::path& folder) {
  auto kind = platform::look_up(folder, Links::dont_follow);
  if (!kind || *kind == FileKind::missing) {
    if (platform::make_folder(folder, LinkCheck::last_component) != 0) return blocked("cannot prepare update cache");
    return {};
  }
  if (*kind != FileKind::directory) return blocked("unsafe update cache");
  return {};
}

}  // namespace

std::filesystem::path workspace_path(const std::filesystem::path& season_folder) {
  return season_folder / kUpdateWorkspaceName;
}

std::filesystem::path backup_path(const std::filesystem::path& workspace, std::size_t entry) {
  return workspace / kBackupFolderName / std::to_string(entry);
}

Result<std::filesystem::path> prepare_workspace(const std::filesystem::path& season_folder) {
  const std::filesystem::path workspace = workspace_path(season_folder);
  auto kind = platform::look_up(workspace, Links::dont_follow);
  if (!kind) return blocked("cannot inspect update workspace");
  if (*kind == FileKind::missing) {
    VK_TRY_VOID(create_workspace(workspace));
  } else {
    if (*kind != FileKind::directory) return blocked("unsafe update workspace");
    const auto owner = VK_TRY(resolve_target(workspace, kOwnerFileName, Missing::not_allowed));
    if (!holds_owner_marker(owner)) return blocked("unrecognised update workspace");
  }
  VK_TRY_VOID(prepare_store_folder(workspace / kCacheFolderName));
  VK_TRY_VOID(prepare_store_folder(workspace / kBackupFolderName));
  return workspace;
}

}  // namespace vk
