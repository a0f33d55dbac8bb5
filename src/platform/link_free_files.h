#pragma once
// Files and folder entries reached by name without ever following a link: what the game
// updater's file steps stand on. A path handed in here has been resolved below a canonical
// folder with every component checked; these calls make sure the last step cannot be redirected
// by a link swapped in since.
//
// Errors are the system's own numbers (errno on POSIX, a Win32 error code on Windows), 0 for
// success; os_error_text turns one into the player's text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "platform/fs.h"

namespace vk::platform {

using OsError = int;

/// How much of a path must be free of links.
enum class LinkCheck {
  /// Every component. On Linux openat2 with RESOLVE_NO_SYMLINKS where the kernel offers it,
  /// otherwise O_NOFOLLOW on the last component (the callers have checked the ones above it);
  /// entries are renamed, deleted and created through their folder opened the same way. On
  /// Windows a link or junction at the entry is refused, and the entry (or, for a rename,
  /// deletion or new folder, its folder) must be reached directly: the system's final name for
  /// what was opened must be the path itself, which a link anywhere above would change. The
  /// name is then acted on by path, so a folder swapped for a link between the check and the
  /// act is the one case left to chance there.
  every_component,
  /// The last component only: a link there is refused, never opened through.
  last_component,
};

enum class FileAccess {
  read,        ///< an existing file, read only; a pipe or device swapped in never blocks the open
  create_new,  ///< a new file for writing; anything already at the path fails the open
  append,      ///< an existing file, written at its end
};

/// A file's identity and times as they are now: any write, truncation, replacement or attribute
/// change moves `changed`, which no program can set back.
struct FileStamp {
  bool regular = false;          ///< a plain file, not a folder, device or pipe
  std::uint64_t device = 0;      ///< the file system (volume serial number on Windows)
  std::uint64_t identity = 0;    ///< the file within it (inode, file index)
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  ///< nanoseconds since 1970
  std::int64_t changed_ns = 0;   ///< nanoseconds since 1970
  bool operator==(const FileStamp&) const = default;
};

/// An open file, closed when dropped: a descriptor on POSIX, a handle on Windows.
class LinkFreeFile {
 public:
  /// Opens `path` without following a link (see LinkCheck). A new file gets the permission
  /// bits `mode`, narrowed by the umask; Windows has none to give.
  static std::expected<LinkFreeFile, OsError> open(const std::filesystem::path& path, FileAccess access,
                                                   LinkCheck check = LinkCheck::every_component,
                                                   std::uint32_t mode = 0644);

  LinkFreeFile(LinkFreeFile&& other) noexcept;
  LinkFreeFile& operator=(LinkFreeFile&& other) noexcept;
  LinkFreeFile(const LinkFreeFile&) = delete;
  LinkFreeFile& operator=(const LinkFreeFile&) = delete;
  ~LinkFreeFile();

  /// Reads from the current position; 0 at the end of the file.
  std::expected<std::size_t, OsError> read(std::span<std::byte> buffer);
  /// Writes every byte, resuming after short writes and interruptions.
  OsError write_all(std::span<const std::byte> bytes);
  OsError write_all(std::string_view bytes) { return write_all(std::as_bytes(std::span(bytes))); }
  std::expected<FileStamp, OsError> stamp() const;
  /// Flushes content and metadata to stable storage.
  OsError flush();
  /// Starts writing a range back to disk without waiting: only a head start for a flush that
  /// follows, so a failure is ignored (and Windows has no such call).
  void start_write_back(std::uint64_t offset, std::uint64_t length);
  /// Sets the permission bits, not narrowed by the umask. Windows has no permission bits: a
  /// file the updater writes stays writable there, and this does nothing.
  OsError set_permission_bits(std::uint32_t mode);
  /// Closes now and reports a failure (a deferred write error can surface here).
  OsError close();

 private:
#ifdef _WIN32
  explicit LinkFreeFile(void* handle) : m_native(handle) {}
  void* m_native = nullptr;
#else
  explicit LinkFreeFile(int fd) : m_native(fd) {}
  int m_native = -1;
#endif
};

/// What is at a path, looked at without following a link there (Links::dont_follow) or through
/// it. A missing entry, or a missing parent, is FileKind::missing with size 0.
struct EntryStatus {
  FileKind kind = FileKind::missing;
  std::uint64_t size = 0;
  /// The permission bits; on Windows 0644 for every file, as it has none.
  std::uint32_t permission_bits = 0;
};
std::expected<EntryStatus, OsError> entry_status(const std::filesystem::path& path, Links links);

/// The size of a regular file that is not a link; nothing for anything else or a failure.
inline std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
  const auto status = entry_status(path, Links::dont_follow);
  if (!status || status->kind != FileKind::regular) return std::nullopt;
  return status->size;
}

enum class FlushedEntry { file, folder };

/// Flushes a file's content and metadata, or a folder's entries, to stable storage. A file
/// its owner may not write is flushed all the same. A folder the file system cannot flush fails
/// with an error for which folder_flush_unsupported holds.
OsError flush_entry(const std::filesystem::path& path, FlushedEntry kind);

/// Whether an error of flush_entry on a folder says that the file system cannot flush folders
/// (EINVAL or ENOTSUP; on Windows an invalid function, parameter or request) rather than that
/// the flush failed.
bool folder_flush_unsupported(OsError error);

/// Moves a file over whatever file is at `to`, read-only or not; a link at `to` is replaced,
/// never followed. On Windows a file another program holds open for a moment is waited for
/// briefly (see rename_replacing).
OsError rename_entry(const std::filesystem::path& from, const std::filesystem::path& to,
                     LinkCheck check = LinkCheck::every_component);

/// Deletes a file, read-only or not, or a link itself; one already gone, or whose folder is
/// gone, counts as deleted. A folder is refused.
OsError remove_entry(const std::filesystem::path& path, LinkCheck check = LinkCheck::every_component);

/// Creates one folder (its parent must exist). Something already there fails with an error
/// for which already_exists holds.
OsError make_folder(const std::filesystem::path& folder, LinkCheck check = LinkCheck::every_component);
bool already_exists(OsError error);

/// What a file that is not a regular one is refused with where a regular file is needed: EINVAL,
/// on Windows ERROR_INVALID_PARAMETER.
OsError not_a_regular_file_error();

/// Deletes an empty folder; one with anything in it fails.
OsError remove_empty_folder(const std::filesystem::path& folder);

}  // namespace vk::platform
