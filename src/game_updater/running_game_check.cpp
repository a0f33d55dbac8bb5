#include "game_updater/running_game_check.h"

#include <algorithm>
#include <string>

#include "game_updater/blocked.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace vk {

bool is_inside_folder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_at != path.end();
}

Result<void> check_game_not_running(const std::filesystem::path& season_folder) {
  auto folder = platform::canonical_path(season_folder);
  if (!folder) return blocked("cannot inspect installed game");
  auto processes = platform::process_snapshot();
  if (!processes) return blocked("cannot inspect running games");
  for (const platform::ProcessEntry& process : *processes) {
    // A process that is gone or belongs to someone we may not look at fails the first step;
    // one whose executable was deleted since it started fails the second. Both are skipped.
    auto path = platform::process_image_path(process.pid);
    if (!path) continue;
    auto image = platform::canonical_path(*path);
    if (!image) continue;
    if (is_inside_folder(*folder, *image)) return fail(std::string(kGameUpdateGameRunning));
  }
  return {};
}

}  // namespace vk
