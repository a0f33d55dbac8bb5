/*
 * Writes a file from front to back through a POSIX descriptor and refuses a link at the path
 * itself. open places the write position at `keep`; close and the destructor each take the
 * descriptor out of the object, so it is closed once.
 */
#include "platform/writable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs.h"

namespace vk::platform {

Result<WritableFile> WritableFile::open(const std::filesystem::path& path, std::uint64_t keep, std::uint32_t mode) {
  // O_NOFOLLOW makes open fail when the last component is a symbolic link; with `keep` at zero,
  // O_TRUNC empties the file in the same call.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (keep == 0 ? O_TRUNC : 0);
  WritableFile file(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
  if (file.m_native < 0) return fail(os_error_text(errno));
  // ftruncate cuts a longer file at `keep` or extends a shorter one with zeros, and seeking to the
  // end then puts writing right after those bytes.
  if (keep > 0 && (::ftruncate(file.m_native, static_cast<off_t>(keep)) != 0 ||
                   ::lseek(file.m_native, 0, SEEK_END) < 0)) {
    return fail(os_error_text(errno));
  }
  return file;
}

WritableFile::WritableFile(WritableFile&& other) noexcept : m_native(std::exchange(other.m_native, -1)) {}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    // The descriptor this object held is closed before it takes the other's.
    if (m_native >= 0) ::close(m_native);
    m_native = std::exchange(other.m_native, -1);
  }
  return *this;
}

WritableFile::~WritableFile() {
  if (m_native >= 0) ::close(m_native);
}

Result<void> WritableFile::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_native, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> WritableFile::clear() {
  if (::ftruncate(m_native, 0) != 0 || ::lseek(m_native, 0, SEEK_SET) < 0) return fail(os_error_text(errno));
  return {};
}

Result<void> WritableFile::close() {
  // Taking the descriptor out first keeps the destructor from closing it a second time, even when
  // this close fails.
  const int fd = std::exchange(m_native, -1);
  if (fd >= 0 && ::close(fd) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace vk::platform
