// The search for the folder to measure, the arithmetic and the check, shared by every
// platform; asking the file system for its free space is platform code (volume_space.h).
#include "platform/free_space.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "platform/volume_space.h"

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
  const auto space = volume_space_of(*real);
  if (!space) return std::nullopt;
  return FreeSpace{std::move(*real), space->available_bytes, space->block_size};
}

std::uint64_t space_for_files(std::span<const std::uint64_t> sizes, std::uint64_t block_size) {
  std::uint64_t total = 0;
  for (const std::uint64_t size : sizes) {
    std::uint64_t taken = size;
    if (block_size > 1 && size % block_size != 0) {
      const std::uint64_t padding = block_size - size % block_size;
      taken = size > UINT64_MAX - padding ? UINT64_MAX : size + padding;
    }
    total = taken > UINT64_MAX - total ? UINT64_MAX : total + taken;
  }
  return total;
}

Result<void> require_free_space(const FreeSpace& space, std::uint64_t needed) {
  if (needed <= space.available_bytes) return {};
  return fail(fmt::format("Not enough free space in {}: {} bytes needed, {} bytes free", utf8_of(space.folder), needed,
                          space.available_bytes));
}

Result<void> require_free_space(const std::filesystem::path& path, std::uint64_t needed) {
  const auto space = free_space_for(path);
  if (!space) return {};
  return require_free_space(*space, needed);
}

}  // namespace vk::platform
