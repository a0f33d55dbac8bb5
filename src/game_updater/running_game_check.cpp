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
    // The kernel's link to the image resolves to the executable's own path; a process that is
    // gone, belongs to someone we may not look at, or runs a deleted file fails here and is
    // skipped.
    auto image = platform::canonical_path("/proc/" + std::to_string(process.pid) + "/exe");
    if (!image) continue;
    if (is_inside_folder(*folder, *image)) return fail(std::string(kGameUpdateGameRunning));
  }
  return {};
}

}  // namespace vk
