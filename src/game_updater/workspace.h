#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "seasons/seasons.h"

namespace vk {

/// The update workspace inside a season folder and what it holds.
inline constexpr std::string_view kOwnerFileName = "owner";
inline constexpr std::string_view kOwnerMarker = "VARKHOLD_GAME_UPDATER_V1\n";
inline constexpr std::string_view kCacheFolderName = "cache";
inline constexpr std::string_view kBackupFolderName = "backup";
inline constexpr std::string_view kInstallingFileName = "installing";

/// The workspace path of a season folder (nothing is checked).
std::filesystem::path workspace_path(const std::filesystem::path& season_folder);

/// Where the file replaced by journal entry `entry` is kept: workspace/backup/<entry>.
std::filesystem::path backup_path(const std::filesystem::path& workspace, std::size_t entry);

/// Whether a file holds exactly the owner marker, read without following links.
bool holds_owner_marker(const std::filesystem::path& owner);

/// Creates what is missing of the workspace (the folder with its owner marker, "cache",
/// "backup") and verifies what exists; a folder without the engine's exact marker is never used.
/// Failures ("Game update blocked: " and): "cannot inspect update workspace", "cannot prepare
/// update workspace", "cannot mark update workspace", "unsafe update workspace",
/// resolve_target's reasons for "owner", "unrecognised update workspace", "cannot prepare
/// update cache", "unsafe update cache".
Result<std::filesystem::path> prepare_workspace(const std::filesystem::path& season_folder);

}  // namespace vk
