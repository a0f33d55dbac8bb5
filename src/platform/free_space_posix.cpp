#include "platform/free_space.h"

#include <fmt/format.h>
#include <sys/statvfs.h>

#include "platform/fs.h"

namespace vk::platform {

std::optional<FreeSpace> free_space_for(const std::filesystem::path& path) {
  std::filesystem::path folder = path;
  while (true) {
    const auto kind = look_up(folder, Links::follow);
    if (!kind) return std::nullopt;
    if (*kind == FileKind::directory) break;
    if (!folder.has_relative_path()) return std::nullopt;  // the root itself is not a folder
    folder = folder.parent_path();
  }
  auto real = canonical_path(folder);
  if (!real) return std::nullopt;
  struct statvfs info {};
  if (::statvfs(real->c_str(), &info) != 0) return std::nullopt;
  const std::uint64_t fragment = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return FreeSpace{std::move(*real), static_cast<std::uint64_t>(info.f_bavail) * fragment, fragment};
}

}  // namespace vk::platform
