#include "platform/free_space.h"

#include "platform/fs.h"
#include "platform/win32_text.h"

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
  const std::wstring native = win32::extended_path(*real) + L"\\";
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(native.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  // Files take whole clusters. The volume's cluster size comes from its root.
  std::uint64_t cluster = 4096;
  wchar_t root[MAX_PATH + 1] = {};
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (::GetVolumePathNameW(native.c_str(), root, MAX_PATH) &&
      ::GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters) &&
      sectors_per_cluster != 0 && bytes_per_sector != 0) {
    cluster = std::uint64_t{sectors_per_cluster} * bytes_per_sector;
  }
  return FreeSpace{std::move(*real), available.QuadPart, cluster};
}

}  // namespace vk::platform
