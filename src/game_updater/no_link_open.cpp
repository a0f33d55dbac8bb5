/*
 * Opens a path while refusing symbolic links. The first attempt is openat2 with
 * RESOLVE_NO_SYMLINKS and RESOLVE_NO_MAGICLINKS, which covers every path component. When the call
 * is unavailable or filtered (ENOSYS, EPERM), or SYS_openat2 is not defined, it falls back to
 * plain open(2), where only the added O_NOFOLLOW guards the last component. Both loops retry on
 * EINTR and return an owning descriptor or the errno.
 */
#include "game_updater/no_link_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vk {

std::expected<platform::FileDescriptor, int> open_without_links(const std::filesystem::path& path, int flags,
                                                                 unsigned mode) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
#ifdef SYS_openat2
  open_how how{};
  // Casting through unsigned first keeps a negative int from sign-extending into the upper bits of
  // the 64-bit field.
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags));
  // openat2 fails with EINVAL when a mode is given without O_CREAT, so the mode is passed only for
  // creation.
  how.mode = (flags & O_CREAT) != 0 ? static_cast<__u64>(mode) : 0;
  how.resolve = static_cast<__u64>(RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  while (true) {
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return platform::FileDescriptor(static_cast<int>(fd));
    if (errno == EINTR) continue;
    // Kernels before 5.6 lack the call and some sandboxes filter it: fall back below.
    if (errno == ENOSYS || errno == EPERM) break;
    // Any other error, including ELOOP when a link is met, is final and is not retried through
    // open(2).
    return std::unexpected(errno);
  }
#endif
  while (true) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0) return platform::FileDescriptor(fd);
    if (errno == EINTR) continue;
    return std::unexpected(errno);
  }
}

}  // namespace vk
