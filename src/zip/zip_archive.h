#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/readable_file.h"

struct zip;
struct zip_file;

namespace vk {

/// What the central directory says about one entry.
struct ZipEntry {
  /// The name exactly as stored, byte for byte (it may hold NUL characters).
  std::string raw_name;
  std::uint64_t declared_size = 0;
  /// The host-system byte of the version-made-by field and the external attributes.
  std::uint8_t host_system = 0;
  std::uint32_t external_attributes = 0;
};

/// Reads one entry's uncompressed bytes. Deflate data is inflated; data beyond the declared
/// size fails at once, and at the end the CRC-32 and the declared size are checked.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();

  /// Up to `buffer.size()` bytes; 0 at the end. Failure: the ZIP reader's error text.
  Result<std::size_t> read(std::span<std::byte> buffer);

 private:
  friend class ZipArchive;
  ZipEntryReader(zip_file* file, std::uint64_t declared_size);
  zip_file* m_file;
  // libzip checks the CRC-32 but not the size, so the reader counts.
  std::uint64_t m_declared_size;
  std::uint64_t m_position = 0;
};

/// An open ZIP archive (libzip underneath), read only; ZIP64 archives included. Only stored
/// and deflated entries are read: an archive with any other compression method is invalid.
class ZipArchive {
 public:
  /// Opens the archive and reads its central directory. Failure: "Cannot open ZIP: {os error}"
  /// when the file cannot be opened, "Invalid ZIP archive: {reader's text}" when it is not a
  /// readable ZIP archive.
  static Result<ZipArchive> open(const std::filesystem::path& path);

  /// The same for a file already open for reading (it stays the caller's; the archive reads
  /// from a duplicate of it, so exactly that file is read, whatever its path now leads to).
  /// Failure: "Cannot open ZIP: {os error}" when it cannot be duplicated, "Invalid ZIP archive:
  /// {reader's text}".
  static Result<ZipArchive> open(const platform::ReadableFile& file);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::uint64_t entry_count() const;

  /// The entry's central-directory record. Failure: the ZIP reader's error text.
  Result<ZipEntry> entry(std::uint64_t index) const;

  /// Opens the entry's data for reading. Failure: the ZIP reader's error text.
  Result<ZipEntryReader> open_entry(std::uint64_t index) const;

 private:
  ZipArchive(zip* archive, std::vector<std::string> raw_names);
  zip* m_archive;
  // libzip turns a NUL inside a stored name into a space, so the names are also read straight
  // from the central directory; a name's NUL must stay visible to the path rules.
  std::vector<std::string> m_raw_names;
};

}  // namespace vk
