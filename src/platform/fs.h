#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "base/result.h"

namespace vk::platform {

/// The operating system's message for an error number, as the player sees it:
/// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);

enum class FileKind { missing, regular, directory, symlink, other };
enum class Links { follow, dont_follow };

/// What is at a path. With Links::dont_follow a symbolic link is reported as such and never
/// looked through; a missing entry (or a missing parent) is FileKind::missing, not a failure.
Result<FileKind> look_up(const std::filesystem::path& path, Links links);

/// The absolute path with every link resolved and no "." or ".." left.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

}  // namespace vk::platform

namespace vk::platform {

/// Replaces a file's content all at once: the bytes go to a fresh temporary file beside it,
/// which is flushed to stable storage and renamed over the target; the folder is flushed too.
/// Either the new content is in place, or the file is as it was (a crash may leave a stray
/// temporary file, never a half-written target). Failure: the operating system's error text.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

/// Flushes a folder's entries (after a rename or create) to stable storage. A file system that
/// cannot flush folders counts as flushed.
Result<void> flush_directory(const std::filesystem::path& folder);

/// Moves a file over whatever file is at `to`, read-only or not; a link at `to` is replaced itself,
/// never followed. A file another program holds open for a moment is waited for briefly.
/// Failure: the operating system's error text.
Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// Deletes a file or a folder with everything in it, read-only entries included. A link or
/// junction inside is removed itself and never walked into. Nothing at `path` is success.
/// Failure: the operating system's error text.
Result<void> remove_tree(const std::filesystem::path& path);

/// Deletes one file (or a link itself, never what it points to); a folder is refused. Nothing
/// at `path` is success. A file another program holds open for a moment is waited for briefly,
/// and a read-only file is deleted too. Failure: the operating system's error text.
Result<void> remove_file(const std::filesystem::path& path);

/// Moves a file or folder to a name where nothing is: renameat2 with RENAME_NOREPLACE. Network
/// and user-space file systems without that flag refuse it with EINVAL; there plain rename(2)
/// stands in, which can replace nothing but an empty folder, so callers check the target first.
/// On Windows a move without replacement is the system's own rule (MoveFileExW).
/// Failure: the operating system's error text.
Result<void> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

#ifndef _WIN32
/// The same with the renameat2 call supplied, so the fallback can be exercised.
using Renameat2Call = int (*)(int, const char*, int, const char*, unsigned);
Result<void> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                      Renameat2Call renameat2_call);
#endif

/// Reads a whole file. Failure: the operating system's error text.
Result<std::string> read_file(const std::filesystem::path& path);

#ifndef _WIN32
/// Writes every byte to an open descriptor, resuming after short writes and interruptions.
Result<void> write_all(int fd, std::string_view bytes);
#endif

}  // namespace vk::platform
