/*
 * POSIX file changes made with raw system calls. Content is replaced through a temporary file that
 * is synced, renamed over the target and followed by a folder flush. The file also covers moves,
 * deletion and whole-file reads, and every failure carries os_error_text.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "platform/file_descriptor.h"
#include "platform/fs.h"

namespace vk::platform {

namespace {

// The name is the target's name behind a dot, with 32 random bits in hex, e.g.
// ".s.json.1a2b3c4d.tmp". The O_EXCL open refuses a clash rather than reusing a file.
std::string temporary_name(const std::filesystem::path& target) {
  std::random_device random;
  return fmt::format(".{}.{:08x}.tmp", target.filename().string(), random());
}

}  // namespace

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // A short write drops only the bytes written, and the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> flush_directory(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return fail(os_error_text(errno));
  // A file system that cannot flush folders at all (EINVAL, ENOTSUP) has nothing more to flush.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return fail(os_error_text(errno));
  // The close result is returned, so a failed close fails the flush.
  return fd.close();
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name has an empty parent, so the temporary is made and flushed in the current
  // folder.
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const auto temporary = folder / temporary_name(path);
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) return fail(os_error_text(errno));
  auto written = write_all(fd.get(), bytes);
  // Each step runs only while written holds success, so the first failure is the one returned and
  // the temporary is unlinked.
  if (written && ::fsync(fd.get()) != 0) written = fail(os_error_text(errno));
  if (written) written = fd.close();
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = fail(os_error_text(errno));
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // The folder is flushed only after a successful rename, so the new name itself reaches stable
  // storage.
  return flush_directory(folder);
}

Result<void> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                      Renameat2Call renameat2_call) {
  if (renameat2_call(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL and ENOSYS mean the flag or the call is unsupported. Any other error, such as EEXIST
  // for a taken name, is returned.
  if (errno != EINVAL && errno != ENOSYS) return fail(os_error_text(errno));
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

Result<void> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_without_replacing(from, to, ::renameat2);
}

Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
  return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
  // remove_all never follows a symbolic link: the link is removed, not what it points to.
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) return fail(os_error_text(error));
  return {};
}

Result<void> remove_file(const std::filesystem::path& path) {
  // ENOENT counts as success, so a name that is already gone is not an error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(os_error_text(errno));
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace vk::platform
