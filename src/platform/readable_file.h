#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"
#include "platform/fs.h"

namespace vk::platform {

/// A file opened for reading only, closed when dropped: a descriptor on POSIX, a handle on
/// Windows. Other programs may still read, write and delete it meanwhile. Failure texts are the
/// operating system's.
class ReadableFile {
 public:
  /// With Links::dont_follow a link at `path` (on Windows also a junction) is refused, never
  /// opened through. A folder fails: at the first read on POSIX, at once on Windows.
  static Result<ReadableFile> open(const std::filesystem::path& path, Links links = Links::follow);

  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  /// Reads from the current position; 0 at the end of the file.
  Result<std::size_t> read(std::span<std::byte> buffer);
  /// Fills the whole buffer from `offset`; a file that ends first fails with "Premature end of
  /// file". On Windows this moves the current position too: rewind before reading on.
  Result<void> read_exactly_at(std::uint64_t offset, std::span<std::byte> buffer) const;
  /// Whether it is a regular file (not a folder, device or pipe).
  Result<bool> is_regular() const;
  /// The size now.
  Result<std::uint64_t> size() const;
  /// Back to the first byte.
  Result<void> rewind();

#ifdef _WIN32
  /// The handle, still owned by this object.
  void* native() const { return m_native; }
#else
  /// The descriptor, still owned by this object.
  int native() const { return m_native; }
#endif

 private:
#ifdef _WIN32
  explicit ReadableFile(void* handle) : m_native(handle) {}
  void* m_native = nullptr;
#else
  explicit ReadableFile(int fd) : m_native(fd) {}
  int m_native = -1;
#endif
};

}  // namespace vk::platform
