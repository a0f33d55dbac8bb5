#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk {

inline constexpr std::string_view kGameUpdateGameRunning = "GAME_UPDATE_GAME_RUNNING";

/// Looks at every process of the system, not only games the launcher started: when one runs an
/// executable that lies inside the season folder, "GAME_UPDATE_GAME_RUNNING"; an executable
/// deleted or replaced since the process started counts by the path it had. Processes whose
/// executable cannot be read (another user's, one that just ended) are skipped.
Result<void> check_game_not_running(const std::filesystem::path& season_folder);

/// Whether `path` lies inside `folder`, compared component by component (a folder "Season 2"
/// does not contain "Season 20/x"). Both must be canonical.
bool is_inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace vk
