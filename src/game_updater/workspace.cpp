#include "game_updater/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "game_updater/blocked.h"
#include "game_updater/durable_steps.h"
#include "game_updater/fault_point.h"
#include "game_updater/no_link_open.h"
#include "game_updater/targets.h"
#include "platform/fs.h"

namespace vk {

namespace {

using platform::FileKind;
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
  if (::unlink((preparing / kOwnerFileName).c_str()) != 0 && errno != ENOENT) {
    return blocked("cannot prepare update workspace");
  }
  if (::rmdir(preparing.c_str()) != 0) return blocked("cannot prepare update workspace");
  return {};
}

/// Writes the owner marker into a fresh folder and makes it durable.
Result<void> mark_workspace(const std::filesystem::path& folder) {
  fault_point("workspace.mark");
  auto owner = open_without_links(folder / kOwnerFileName, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!owner) return blocked("cannot mark update workspace");
  if (!platform::write_all(owner->get(), kOwnerMarker) || ::fsync(owner->get()) != 0 || !owner->close()) {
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
  if (::mkdir(preparing.c_str(), 0755) != 0) return blocked("cannot prepare update workspace");
  VK_TRY_VOID(mark_workspace(preparing));
  fault_point("workspace.rename");
  if (::rename(preparing.c_str(), workspace.c_str()) != 0) return blocked("cannot prepare update workspace");
  return flush_folder(workspace.parent_path(), "workspace.folder.flush", "cannot mark update workspace");
}

}  // namespace

bool holds_owner_marker(const std::filesystem::path& owner) {
  auto file = open_without_links(owner, O_RDONLY | O_NONBLOCK);
  if (!file) return false;
  char buffer[kOwnerMarker.size() + 1];
  std::size_t filled = 0;
  while (filled < sizeof buffer) {
    const ssize_t n = ::read(file->get(), buffer + filled, sizeof buffer - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return std::string_view(buffer, filled) == kOwnerMarker;
}

namespace {

Result<void> prepare_store_folder(const std::filesystem::path& folder) {
  auto kind = platform::look_up(folder, Links::dont_follow);
  if (!kind || *kind == FileKind::missing) {
    if (::mkdir(folder.c_str(), 0755) != 0) return blocked("cannot prepare update cache");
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
