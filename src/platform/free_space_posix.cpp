/*
 * Measures a folder's volume with statvfs: the bytes available to unprivileged users, and the
 * fragment size.
 */
#include <sys/statvfs.h>

#include "platform/volume_space.h"

namespace vk::platform {

std::optional<VolumeSpace> volume_space_of(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // A zero fragment size falls back to the block size.
  const std::uint64_t fragment = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  return VolumeSpace{static_cast<std::uint64_t>(info.f_bavail) * fragment, fragment};
}

}  // namespace vk::platform
