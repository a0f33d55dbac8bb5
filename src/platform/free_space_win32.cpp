/*
 * Measures a folder's volume on Windows: the bytes available to the caller come from
 * GetDiskFreeSpaceExW, and the cluster size from the volume's root, or 4096 when that cannot be
 * read.
 */
#include "platform/volume_space.h"
#include "platform/win32_text.h"

namespace vk::platform {

std::optional<VolumeSpace> volume_space_of(const std::filesystem::path& folder) {
  const std::wstring native = win32::extended_path(folder) + L"\\";
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(native.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  // Files take whole clusters. The volume's cluster size comes from its root.
  std::uint64_t cluster = 4096;
  wchar_t root[MAX_PATH + 1] = {};
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (::GetVolumePathNameW(native.c_str(), root, MAX_PATH) &&
      ::GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters) &&
      sectors_per_cluster != 0 && bytes_per_sector != 0) {
    // For example, 8 sectors of 512 bytes give a 4096-byte cluster.
    cluster = std::uint64_t{sectors_per_cluster} * bytes_per_sector;
  }
  return VolumeSpace{available.QuadPart, cluster};
}

}  // namespace vk::platform
