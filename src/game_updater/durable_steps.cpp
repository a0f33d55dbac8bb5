#include "game_updater/durable_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "game_updater/blocked.h"
#include "game_updater/fault_point.h"
#include "game_updater/no_link_open.h"

namespace vk {

namespace {

/// Copies the whole content in the kernel where it can (which may share blocks on file systems
/// that allow it), by reads and writes otherwise. False on any failure.
bool copy_content(int from, int to) {
  while (true) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  // copy_file_range moves nothing before failing this way, so both offsets are still at 0.
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

}  // namespace

Result<void> flush_file(const std::filesystem::path& path, std::string_view step, std::string_view reason) {
  fault_point(step);
  auto fd = open_without_links(path, O_RDWR);
  if (!fd) return blocked(reason);
  if (::fsync(fd->get()) != 0 || !fd->close()) return blocked(reason);
  return {};
}

Result<void> flush_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason) {
  fault_point(step);
  auto fd = open_without_links(folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return blocked(reason);
  if (::fsync(fd->get()) != 0 || !fd->close()) return blocked(reason);
  return {};
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view step,
                         std::string_view reason) {
  fault_point(step);
  if (::rename(from.c_str(), to.c_str()) != 0) return blocked(reason);
  return {};
}

Result<void> remove_file(const std::filesystem::path& path, std::string_view step, std::string_view reason) {
  fault_point(step);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return blocked(reason);
  return {};
}

Result<void> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t mode,
                              std::string_view step, std::string_view reason) {
  fault_point(step);
  auto source = open_without_links(from, O_RDONLY);
  if (!source) return blocked(reason);
  auto target = open_without_links(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!target) return blocked(reason);
  // fchmod, unlike the creation mode, is not narrowed by the umask.
  const bool copied = copy_content(source->get(), target->get()) && ::fchmod(target->get(), mode) == 0;
  if (!copied || !target->close()) {
    ::unlink(to.c_str());
    return blocked(reason);
  }
  return {};
}

std::optional<std::uint32_t> permission_bits(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(info.st_mode & 07777);
}

}  // namespace vk
