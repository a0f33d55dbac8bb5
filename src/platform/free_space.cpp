// The arithmetic and the check shared by every platform; measuring is platform code.
#include "platform/free_space.h"

#include <fmt/format.h>

#include "platform/utf8_path.h"

namespace vk::platform {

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
