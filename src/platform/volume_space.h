#pragma once

// How much an existing folder's file system holds free, asked of the operating system; the one
// piece of free_space_for that differs between platforms.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vk::platform {

struct VolumeSpace {
  std::uint64_t available_bytes = 0;  ///< free space an ordinary user may use
  std::uint64_t block_size = 0;       ///< the unit files take space in
};

/// `folder` exists, is absolute and has every link resolved. nullopt when it cannot be measured.
std::optional<VolumeSpace> volume_space_of(const std::filesystem::path& folder);

}  // namespace vk::platform
