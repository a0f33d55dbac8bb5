#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace vk::platform {

/// A file being written from start to end (a download's partial file, an extracted game file),
/// closed when dropped: a descriptor on POSIX, a handle on Windows. Failure texts are the
/// operating system's.
class WritableFile {
 public:
  /// Opens `path` for writing, creating it when missing, and keeps only its first `keep` bytes;
  /// writing goes on after them. A link at `path` (on Windows also a junction) is refused, never
  /// written through. A new file gets the permission bits `mode` narrowed by the umask (Windows
  /// has none to give).
  static Result<WritableFile> open(const std::filesystem::path& path, std::uint64_t keep = 0,
                                   std::uint32_t mode = 0644);

  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  ~WritableFile();

  /// Writes every byte at the current position, resuming after short writes and interruptions.
  Result<void> write_all(std::span<const std::byte> bytes);
  /// Empties the file and goes back to its start.
  Result<void> clear();
  /// Closes now and reports a failure (a deferred write error can surface here).
  Result<void> close();

 private:
#ifdef _WIN32
  explicit WritableFile(void* handle) : m_native(handle) {}
  void* m_native = nullptr;
#else
  explicit WritableFile(int fd) : m_native(fd) {}
  int m_native = -1;
#endif
};

}  // namespace vk::platform
