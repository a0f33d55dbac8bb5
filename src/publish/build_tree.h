#pragma once

// A game build on disk, as the publishing commands see it: every file and folder below a root,
// with "/"-separated relative paths, sizes and Unix modes. Links and special files are refused,
// because nothing the launcher installs or updates may be one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vk::publish {

struct BuildEntry {
  std::string path;  ///< relative, "/"-separated, never empty
  bool folder = false;
  std::uint64_t bytes = 0;
  std::uint32_t mode = 0;  ///< permission bits only (07777)
  std::int64_t mtime = 0;  ///< modification time, seconds since the epoch
};

struct BuildTree {
  std::filesystem::path root;
  std::vector<BuildEntry> entries;  ///< sorted by path, folders before their contents
  std::uint64_t file_bytes = 0;
  std::uint64_t file_count = 0;
};

/// Lists a build folder without following any link. Failures name the item and the reason:
/// "{path}: symbolic links cannot be published", "{path}: only files and folders can be
/// published", "{root}: not a folder", or the system's error text.
Result<BuildTree> read_build_tree(const std::filesystem::path& root);

}  // namespace vk::publish
