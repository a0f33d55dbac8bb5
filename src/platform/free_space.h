#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/result.h"

namespace vk::platform {

/// The free space of the file system that holds a folder, as an ordinary user may use it.
struct FreeSpace {
  /// The existing folder that was measured, absolute with every link resolved, so that a file
  /// system mounted somewhere below where the caller started is the one measured.
  std::filesystem::path folder;
  std::uint64_t available_bytes = 0;  ///< free blocks for unprivileged users × fragment size
  std::uint64_t block_size = 0;       ///< the unit files take space in
};

/// Measures the file system of `path`, or of its nearest existing parent folder when `path`
/// does not exist yet (an installation folder about to be created). nullopt when nothing can be
/// measured; the work then goes ahead and meets a full disk, if at all, as a write error.
std::optional<FreeSpace> free_space_for(const std::filesystem::path& path);

/// The space files of these sizes take: each rounded up to whole blocks.
std::uint64_t space_for_files(std::span<const std::uint64_t> sizes, std::uint64_t block_size);

/// Succeeds when `needed` bytes fit in the file system of `path` (see free_space_for), else fails
/// with "Not enough free space in {folder}: {needed} bytes needed, {available} bytes free".
/// A file system that cannot be measured does not stop the work.
Result<void> require_free_space(const std::filesystem::path& path, std::uint64_t needed);
Result<void> require_free_space(const FreeSpace& space, std::uint64_t needed);

}  // namespace vk::platform
