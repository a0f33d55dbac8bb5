#include "game_updater/running_game_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "game_updater/blocked.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

namespace vk {

namespace {

/// What the system says a process whose program file was deleted or replaced since it started
/// runs: the old path followed by this.
constexpr std::string_view kDeletedSuffix = " (deleted)";

/// The canonical path of a process's program. A program replaced while it runs (as an update
/// of a running game would) no longer exists under its name; its folder still does.
std::optional<std::filesystem::path> canonical_image_path(const std::filesystem::path& image) {
  if (auto resolved = platform::canonical_path(image)) return *resolved;
  const std::string text = platform::utf8_of(image);
  if (!text.ends_with(kDeletedSuffix)) return std::nullopt;
  const std::filesystem::path original = platform::path_from_utf8(text.substr(0, text.size() - kDeletedSuffix.size()));
  auto folder = platform::canonical_path(original.parent_path());
  if (!folder || original.filename().empty()) return std::nullopt;
  return *folder / original.filename();
}

}  // namespace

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
    // A process that is gone or belongs to someone we may not look at is skipped.
    auto path = platform::process_image_path(process.pid);
    if (!path) continue;
    auto image = canonical_image_path(*path);
    if (image && is_inside_folder(*folder, *image)) return fail(std::string(kGameUpdateGameRunning));
  }
  return {};
}

}  // namespace vk
