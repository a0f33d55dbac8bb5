#pragma once

// The few file operations of a transaction, each one system call deep, each preceded by its
// fault point and each reporting the caller's reason on failure. Paths are targets already
// resolved without links below the canonical season folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace vk {

/// Whether fsync's error number on a folder says that the file system cannot flush folders
/// (EINVAL, ENOTSUP) rather than that the flush failed.
bool folder_flush_unsupported(int error);

/// Flushes a file's content and metadata to stable storage (fsync), through a read-only
/// descriptor.
Result<void> flush_file(const std::filesystem::path& path, std::string_view step, std::string_view reason);

/// Flushes a folder's entries after a rename, create or delete that must survive a crash. A
/// file system that cannot flush folders (folder_flush_unsupported) counts as flushed.
Result<void> flush_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason);

// Renames, deletions and new folders act on a name inside its folder, opened without following
// links (see open_without_links), so that a folder swapped for a link after the path was
// resolved fails the step instead of redirecting it.

/// rename(2), replacing the destination.
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::string_view step, std::string_view reason);

/// Deletes a file; one already gone (or whose folder is gone) counts as deleted.
Result<void> remove_file(const std::filesystem::path& path, std::string_view step, std::string_view reason);

/// Creates one folder (its parent must exist); one already there counts as created.
Result<void> make_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason);

/// Copies `from` to a freshly created `to` (which must not exist) with the permission bits
/// `mode`. A failure removes what was created.
Result<void> copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t mode,
                              std::string_view step, std::string_view reason);

/// The permission bits of a file, looked at without following links; nullopt when it cannot
/// be looked at.
std::optional<std::uint32_t> permission_bits(const std::filesystem::path& path);

}  // namespace vk
