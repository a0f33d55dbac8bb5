/*
 * POSIX file look-ups and error text. An errno value becomes the strerror_r message with the
 * number appended. stat or lstat classify a path, and realpath resolves it.
 */
#include "platform/fs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vk::platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not be the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    // System and generic codes both hold errno values on POSIX, so both take the errno text.
    return os_error_text(error.value());
  }
  return error.message();
}

Result<FileKind> look_up(const std::filesystem::path& path, Links links) {
  struct stat info {};
  const int rc = links == Links::follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) {
    // ENOTDIR covers a parent that is a file, as in "file/below", which counts as missing.
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::missing;
    return fail(os_error_text(errno));
  }
  if (S_ISREG(info.st_mode)) return FileKind::regular;
  if (S_ISDIR(info.st_mode)) return FileKind::directory;
  if (S_ISLNK(info.st_mode)) return FileKind::symlink;
  return FileKind::other;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // realpath with a null buffer allocates the result, which std::free releases.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(os_error_text(errno));
  return std::filesystem::path(resolved.get());
}

}  // namespace vk::platform
