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

/// A path's last component and the folder it lives in, opened without following a link in any
/// component: an operation on the name there cannot be redirected by a folder that was swapped
/// for a link after the path was resolved.
struct InFolder {
  platform::FileDescriptor folder;
  std::string name;
};

std::expected<InFolder, int> open_parent_folder(const std::filesystem::path& path) {
  const auto name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::unexpected(EINVAL);
  auto folder = open_without_links(path.parent_path(), O_RDONLY | O_DIRECTORY);
  if (!folder) return std::unexpected(folder.error());
  return InFolder{std::move(*folder), name.string()};
}

}  // namespace

bool folder_flush_unsupported(int error) { return error == EINVAL || error == ENOTSUP; }

Result<void> flush_file(const std::filesystem::path& path, std::string_view step, std::string_view reason) {
  fault_point(step);
  // fsync needs no write access: a game file its owner may not write is flushed all the same.
  auto fd = open_without_links(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return blocked(reason);
  const int error = injected_error(step);
  if (error != 0 || ::fsync(fd->get()) != 0 || !fd->close()) return blocked(reason);
  return {};
}

Result<void> flush_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason) {
  fault_point(step);
  auto fd = open_without_links(folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return blocked(reason);
  int error = injected_error(step);
  if (error == 0 && ::fsync(fd->get()) != 0) error = errno;
  // Some file systems (network and user-space mounts among them) cannot flush a folder at all;
  // there the rename is as durable as it will ever be, and waiting for more would block for good.
  if (error != 0 && !folder_flush_unsupported(error)) return blocked(reason);
  if (!fd->close()) return blocked(reason);
  return {};
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view step,
                         std::string_view reason) {
  fault_point(step);
  auto source = open_parent_folder(from);
  auto destination = open_parent_folder(to);
  if (!source || !destination) return blocked(reason);
  if (::renameat(source->folder.get(), source->name.c_str(), destination->folder.get(), destination->name.c_str()) != 0) {
    return blocked(reason);
  }
  return {};
}

Result<void> remove_file(const std::filesystem::path& path, std::string_view step, std::string_view reason) {
  fault_point(step);
  auto at = open_parent_folder(path);
  if (!at) return at.error() == ENOENT ? Result<void>() : blocked(reason);
  if (::unlinkat(at->folder.get(), at->name.c_str(), 0) != 0 && errno != ENOENT) return blocked(reason);
  return {};
}

Result<void> make_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason) {
  fault_point(step);
  auto at = open_parent_folder(folder);
  if (!at) return blocked(reason);
  if (::mkdirat(at->folder.get(), at->name.c_str(), 0755) != 0 && errno != EEXIST) return blocked(reason);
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
