/*
 * Reads a file through a POSIX descriptor that the object owns. open sets O_CLOEXEC so started
 * programs do not inherit it. A move passes the descriptor on and leaves -1 behind, which the
 * destructor and move assignment read as nothing to close. read advances the shared position.
 * read_exactly_at uses pread and leaves that position where it was. Both retry calls that a signal
 * interrupted.
 */
#include "platform/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vk::platform {

Result<ReadableFile> ReadableFile::open(const std::filesystem::path& path, Links links) {
  // O_NOFOLLOW makes open fail when the last part of the path is a symbolic link.
  const int flags = O_RDONLY | O_CLOEXEC | (links == Links::dont_follow ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return fail(os_error_text(errno));
  return ReadableFile(fd);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : m_native(std::exchange(other.m_native, -1)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held until now is closed before the other object's descriptor is taken.
    if (m_native >= 0) ::close(m_native);
    m_native = std::exchange(other.m_native, -1);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (m_native >= 0) ::close(m_native);
}

Result<std::size_t> ReadableFile::read(std::span<std::byte> buffer) {
  while (true) {
    const ssize_t n = ::read(m_native, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<void> ReadableFile::read_exactly_at(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Each pass asks for the rest at offset plus what is done: offset 100 and 50 bytes with a
    // first read of 20 reads the next 30 at 120.
    const ssize_t n = ::pread(m_native, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // Zero before the buffer is full means the file ended early; without this check the loop would
    // never end.
    if (n == 0) return fail("Premature end of file");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<bool> ReadableFile::is_regular() const {
  struct stat info {};
  if (::fstat(m_native, &info) != 0) return fail(os_error_text(errno));
  return S_ISREG(info.st_mode);
}

Result<std::uint64_t> ReadableFile::size() const {
  struct stat info {};
  if (::fstat(m_native, &info) != 0) return fail(os_error_text(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

Result<void> ReadableFile::rewind() {
  // lseek returns the new offset, so anything but 0 is a failure here.
  if (::lseek(m_native, 0, SEEK_SET) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace vk::platform
