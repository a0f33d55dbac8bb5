#include "game_updater/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "game_updater/blocked.h"
#include "game_updater/no_link_open.h"
#include "game_updater/targets.h"
#include "platform/fs.h"

namespace vk {

namespace {

using platform::FileKind;
using platform::Links;

/// Writes the owner marker (create or truncate) and makes it and the new folder durable, so a
/// crash right after preparing never leaves a workspace that looks like a stranger's.
Result<void> mark_workspace(const std::filesystem::path& workspace) {
  auto owner = open_without_links(workspace / kOwnerFileName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!owner) return blocked("cannot mark update workspace");
  std::string_view bytes = kOwnerMarker;
  while (!bytes.empty()) {
    const ssize_t n = ::write(owner->get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return blocked("cannot mark update workspace");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(owner->get()) != 0 || !owner->close()) return blocked("cannot mark update workspace");
  if (!platform::flush_directory(workspace) || !platform::flush_directory(workspace.parent_path())) {
    return blocked("cannot mark update workspace");
  }
  return {};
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
    if (::mkdir(workspace.c_str(), 0755) != 0) return blocked("cannot prepare update workspace");
    VK_TRY_VOID(mark_workspace(workspace));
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
