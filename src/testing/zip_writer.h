#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vk::testing {

/// One entry of a hand-made archive. The writer puts down exactly what it is told, so tests
/// can build archives that ordinary tools refuse to make: NUL characters and ".." in names,
/// declared sizes that lie, symbolic links, any host system and attributes.
struct ZipTestEntry {
  std::string name;  ///< raw bytes; a name ending in "/" is a folder entry by convention
  std::string data;  ///< the uncompressed content
  bool deflate = true;
  std::uint8_t host_system = 3;  ///< Unix
  std::uint32_t external_attributes = 0100644u << 16;
  /// The uncompressed size written into the headers, when it should differ from data.size().
  /// Sizes beyond 32 bits are written as ZIP64 extra fields.
  std::optional<std::uint64_t> declared_size;

  static ZipTestEntry file(std::string name, std::string data, std::uint32_t mode = 0100644);
  static ZipTestEntry folder(std::string name);
  static ZipTestEntry symlink(std::string name, std::string target);
};

/// Writes a ZIP archive; with more than 65535 entries the end records are ZIP64 ones.
void write_zip(const std::filesystem::path& path, const std::vector<ZipTestEntry>& entries);

}  // namespace vk::testing
