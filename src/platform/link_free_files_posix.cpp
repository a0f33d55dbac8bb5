/*
 * Carries out the header's link-free file steps on POSIX. Every open goes through open_checked,
 * which uses openat2 with RESOLVE_NO_SYMLINKS (or open with O_NOFOLLOW) for
 * LinkCheck::every_component, and plain O_NOFOLLOW for last_component. Under every_component,
 * rename, delete and folder creation first open the parent folder that way (open_parent_folder),
 * then act on the bare name relative to that descriptor, so the name is looked up in the very
 * folder that was checked. LinkFreeFile owns one raw descriptor; the destructor, move assignment
 * and close hand it to a temporary FileDescriptor to be closed.
 */
#include "platform/link_free_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"

namespace vk::platform {

namespace {

/// open(2) refusing a symbolic link at the last component; O_NOFOLLOW and O_CLOEXEC are added.
std::expected<FileDescriptor, OsError> open_last_component(const std::filesystem::path& path, int flags,
                                                           unsigned mode) {
  // O_CLOEXEC keeps the descriptor from leaking into a child process; O_NOFOLLOW makes the open
  // fail with ELOOP when the last component is a symbolic link.
  flags |= O_NOFOLLOW | O_CLOEXEC;
  while (true) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0) return FileDescriptor(fd);
    // A signal interrupted the call before anything was opened, so the same call is simply
    // repeated.
    if (errno == EINTR) continue;
    return std::unexpected(errno);
  }
}

/// open(2) without following a symbolic link in any component, also against a link swapped in
/// after the path was checked: openat2 with RESOLVE_NO_SYMLINKS where the kernel offers it,
/// otherwise O_NOFOLLOW on the last component (the callers have checked the ones above it).
std::expected<FileDescriptor, OsError> open_without_links(const std::filesystem::path& path, int flags,
                                                          unsigned mode = 0) {
#ifdef SYS_openat2
  open_how how{};
  // The flags pass through unsigned so a negative int could not sign-extend into the upper half of
  // the 64-bit field.
  how.flags = static_cast<__u64>(static_cast<unsigned>(flags | O_NOFOLLOW | O_CLOEXEC));
  // openat2 rejects a nonzero mode with EINVAL unless O_CREAT or O_TMPFILE is set, so the mode is
  // zeroed for reads and appends.
  how.mode = (flags & O_CREAT) != 0 ? static_cast<__u64>(mode) : 0;
  how.resolve = static_cast<__u64>(RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  while (true) {
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
    if (errno == EINTR) continue;
    // Kernels before 5.6 lack the call and some sandboxes filter it: fall back below.
    if (errno == ENOSYS || errno == EPERM) break;
    return std::unexpected(errno);
  }
#endif
  // Reached both when the headers lack SYS_openat2 and when the kernel refused the call.
  return open_last_component(path, flags, mode);
}

std::expected<FileDescriptor, OsError> open_checked(const std::filesystem::path& path, int flags, unsigned mode,
                                                    LinkCheck check) {
  // last_component skips openat2 even where it exists, so links in parent folders are followed.
  return check == LinkCheck::every_component ? open_without_links(path, flags, mode)
                                             : open_last_component(path, flags, mode);
}

/// A path's last component and the folder it lives in, opened without following a link in any
/// component: an operation on the name there cannot be redirected by a folder that was swapped
/// for a link after the path was resolved.
struct InFolder {
  FileDescriptor folder;
  std::string name;
};

// An empty, "." or ".." name would make the operation act on the folder itself or its parent
// rather than a name inside it; for example "/game/data/" has an empty filename and fails with
// EINVAL.
std::expected<InFolder, OsError> open_parent_folder(const std::filesystem::path& path) {
  const auto name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::unexpected(EINVAL);
  auto folder = open_without_links(path.parent_path(), O_RDONLY | O_DIRECTORY);
  if (!folder) return std::unexpected(folder.error());
  return InFolder{std::move(*folder), name.string()};
}

std::int64_t nanoseconds(const timespec& time) {
  // For example 2 s and 5 ns give 2'000'000'005.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::expected<LinkFreeFile, OsError> LinkFreeFile::open(const std::filesystem::path& path, FileAccess access,
                                                        LinkCheck check, std::uint32_t mode) {
  int flags = 0;
  switch (access) {
    case FileAccess::read:
      // O_NONBLOCK keeps a pipe swapped in after the check from stalling the open.
      flags = O_RDONLY | O_NONBLOCK;
      break;
    case FileAccess::create_new:
      // With O_CREAT, O_EXCL fails with EEXIST on anything at the path, a dangling link included,
      // which is never followed.
      flags = O_WRONLY | O_CREAT | O_EXCL;
      break;
    case FileAccess::append:
      // O_APPEND places every write at the end of the file as it is at that moment, even if
      // another writer extended it.
      flags = O_WRONLY | O_APPEND;
      break;
  }
  auto fd = open_checked(path, flags, mode, check);
  if (!fd) return std::unexpected(fd.error());
  // release hands the descriptor over, so fd's destructor leaves it open.
  return LinkFreeFile(fd->release());
}

// -1 marks the moved-from object as owning nothing, so its destructor closes nothing.
LinkFreeFile::LinkFreeFile(LinkFreeFile&& other) noexcept : m_native(std::exchange(other.m_native, -1)) {}

LinkFreeFile& LinkFreeFile::operator=(LinkFreeFile&& other) noexcept {
  if (this != &other) {
    // The old descriptor is closed when closing goes out of scope, after this object has taken the
    // other's.
    FileDescriptor closing(m_native);
    m_native = std::exchange(other.m_native, -1);
  }
  return *this;
}

LinkFreeFile::~LinkFreeFile() { FileDescriptor closing(m_native); }

std::expected<std::size_t, OsError> LinkFreeFile::read(std::span<std::byte> buffer) {
  while (true) {
    const ssize_t n = ::read(m_native, buffer.data(), buffer.size());
    // A read opened O_NONBLOCK on a pipe with no data returns EAGAIN as an error rather than
    // waiting.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

OsError LinkFreeFile::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_native, bytes.data(), bytes.size());
    // A short write is normal: for 10 bytes of which 6 were written, subspan leaves 4 and the loop
    // writes again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

std::expected<FileStamp, OsError> LinkFreeFile::stamp() const {
  struct stat info {};
  if (::fstat(m_native, &info) != 0) return std::unexpected(errno);
  return FileStamp{S_ISREG(info.st_mode),
                   static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size),
                   nanoseconds(info.st_mtim),
                   nanoseconds(info.st_ctim)};
}

OsError LinkFreeFile::flush() { return ::fsync(m_native) == 0 ? 0 : errno; }

void LinkFreeFile::start_write_back(std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(m_native, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

OsError LinkFreeFile::set_permission_bits(std::uint32_t mode) { return ::fchmod(m_native, mode) == 0 ? 0 : errno; }

OsError LinkFreeFile::close() {
  // m_native becomes -1 first, so the destructor closes nothing later even if this close fails.
  FileDescriptor closing(std::exchange(m_native, -1));
  auto closed = closing.close();
  // EIO stands in when the failure left errno at 0.
  return closed ? 0 : (errno != 0 ? errno : EIO);
}

std::expected<EntryStatus, OsError> entry_status(const std::filesystem::path& path, Links links) {
  struct stat info {};
  // lstat describes a link itself; stat describes what it points to.
  const int answer = links == Links::follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (answer != 0) {
    // ENOTDIR means a component above is not a folder, so nothing can be at the path; both count
    // as missing.
    if (errno == ENOENT || errno == ENOTDIR) return EntryStatus{};
    return std::unexpected(errno);
  }
  FileKind kind = FileKind::other;
  if (S_ISREG(info.st_mode)) kind = FileKind::regular;
  if (S_ISDIR(info.st_mode)) kind = FileKind::directory;
  if (S_ISLNK(info.st_mode)) kind = FileKind::symlink;
  // 07777 keeps the permission bits with setuid, setgid and sticky, dropping the file-type bits.
  return EntryStatus{kind, static_cast<std::uint64_t>(info.st_size), static_cast<std::uint32_t>(info.st_mode & 07777)};
}

OsError flush_entry(const std::filesystem::path& path, FlushedEntry kind) {
  // fsync needs no write access: a game file its owner may not write is flushed all the same.
  auto fd = open_without_links(path, kind == FlushedEntry::folder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK);
  if (!fd) return fd.error();
  const OsError error = ::fsync(fd->get()) == 0 ? 0 : errno;
  // A close failure is reported only when fsync succeeded, so the first error wins.
  if (!fd->close() && error == 0) return errno != 0 ? errno : EIO;
  return error;
}

bool folder_flush_unsupported(OsError error) { return error == EINVAL || error == ENOTSUP; }

OsError rename_entry(const std::filesystem::path& from, const std::filesystem::path& to, LinkCheck check) {
  // Plain rename follows links in parent folders but replaces a link at `to` rather than following
  // it.
  if (check == LinkCheck::last_component) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  auto source = open_parent_folder(from);
  if (!source) return source.error();
  auto destination = open_parent_folder(to);
  if (!destination) return destination.error();
  if (::renameat(source->folder.get(), source->name.c_str(), destination->folder.get(),
                 destination->name.c_str()) != 0) {
    return errno;
  }
  return 0;
}

OsError remove_entry(const std::filesystem::path& path, LinkCheck check) {
  if (check == LinkCheck::last_component) {
    // ENOENT means the file is already gone, which counts as deleted.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  }
  auto at = open_parent_folder(path);
  // A missing parent folder holds nothing to delete; other failures, such as ENOTDIR, are
  // returned.
  if (!at) return at.error() == ENOENT ? 0 : at.error();
  // With flags 0 unlinkat refuses a folder rather than removing it.
  return ::unlinkat(at->folder.get(), at->name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

OsError make_folder(const std::filesystem::path& folder, LinkCheck check) {
  // 0755 is narrowed by the umask.
  if (check == LinkCheck::last_component) return ::mkdir(folder.c_str(), 0755) == 0 ? 0 : errno;
  auto at = open_parent_folder(folder);
  if (!at) return at.error();
  return ::mkdirat(at->folder.get(), at->name.c_str(), 0755) == 0 ? 0 : errno;
}

bool already_exists(OsError error) { return error == EEXIST; }

OsError not_a_regular_file_error() { return EINVAL; }

OsError remove_empty_folder(const std::filesystem::path& folder) {
  return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
}

}  // namespace vk::platform
