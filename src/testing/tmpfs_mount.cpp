/*
 * Mounts a size-limited tmpfs with mount(2) on a test folder, lets the test take its space with a
 * filler file and free it again, and detaches the mount when the object is destroyed. A moved-from
 * object holds an empty path and unmounts nothing.
 */
#include "testing/tmpfs_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vk::testing {

std::optional<TmpfsMount> TmpfsMount::make(const std::filesystem::path& folder, std::uint64_t size_bytes,
                                           std::string& why_not) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    why_not = "cannot create " + folder.string() + ": " + error.message();
    return std::nullopt;
  }
  const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
  if (::mount("vk-test-tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not = "mount(2) of a tmpfs on " + folder.string() + " failed: " + std::strerror(errno);
    return std::nullopt;
  }
  return TmpfsMount(folder);
}

TmpfsMount::TmpfsMount(TmpfsMount&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

TmpfsMount::~TmpfsMount() {
  if (!m_path.empty()) ::umount2(m_path.c_str(), MNT_DETACH);
}

std::uint64_t TmpfsMount::free_bytes() const {
  struct statvfs info {};
  if (::statvfs(m_path.c_str(), &info) != 0) throw std::runtime_error("statvfs failed on " + m_path.string());
  // f_bavail counts blocks free to unprivileged writers, in units of f_frsize; 100 blocks of 4096
  // bytes give 409600 bytes.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void TmpfsMount::fill(std::uint64_t leave) {
  const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open the filler on " + m_path.string());
  // Written, not reserved: the pages are taken exactly as another program's data would be.
  const std::vector<char> block(4096, 'f');
  while (free_bytes() > leave) {
    // Each write takes at most one 4096-byte block and never more than the excess over leave: with
    // 5000 bytes free and leave 1000, the first write is 4000 bytes.
    const std::uint64_t want = std::min<std::uint64_t>(block.size(), free_bytes() - leave);
    // A failed or empty write, such as ENOSPC, ends the filling instead of looping forever.
    if (::write(fd, block.data(), want) <= 0) break;
  }
  ::close(fd);
}

void TmpfsMount::drain() { ::unlink(filler().c_str()); }

}  // namespace vk::testing
