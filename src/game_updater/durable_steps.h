#pragma once

// The few file operations of a transaction, each one system call deep, each preceded by its
// fault point and each reporting the caller's reason on failure. Paths are targets already
// resolved without links below the canonical season folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/link_free_files.h"

namespace vk {

/// Whether a folder flush's error number says that the file system cannot flush folders
/// (EINVAL, ENOTSUP; see platform::folder_flush_unsupported) rather than that the flush failed.
bool folder_flush_unsupported(int error);

/// Flushes a file's content and metadata to stable storage (see platform::flush_entry): a file
/// its owner may not write is flushed all the same.
Result<void> flush_file(const std::filesystem::path& path, std::string_view step, std::string_view reason);

/// Flushes a folder's entries after a rename, create or delete that must survive a crash. A
/// file system that cannot flush folders (folder_flush_unsupported) counts as flushed.
Result<void> flush_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason);

/// Flushes many files, or many folders, with one fault point for the group. The flushes run
/// side by side, so a file system that commits its journal once for every flush then waiting
/// (as ext4 and XFS do) commits a handful of times instead of once a file. Folders that cannot
/// be flushed count as flushed, as in flush_folder.
Result<void> flush_files(std::span<const std::filesystem::path> files, std::string_view step, std::string_view reason);
Result<void> flush_folders(std::span<const std::filesystem::path> folders, std::string_view step,
                           std::string_view reason);

// Renames, deletions and new folders act on a name inside its folder, opened without following
// links (see platform::LinkCheck::every_component), so that a folder swapped for a link after the path was
// resolved fails the step instead of redirecting it.

/// rename(2), replacing the destination.
Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::string_view step, std::string_view reason);

/// Deletes a file; one already gone (or whose folder is gone) counts as deleted.
Result<void> remove_file(const std::filesystem::path& path, std::string_view step, std::string_view reason);

/// Deletes many files as remove_file does, several at a time: a file system that discards the
/// blocks it frees while deleting (ext4 without a journal, mounted with `discard`) makes each
/// deletion wait for the disk. Every file still passes its own fault point, in order on the
/// calling thread, just before its deletion is handed to a helper, so a crash can stop the
/// group after any number of files with the earlier ones deleted or still on their way. The
/// first failure stops the deletions not yet handed over.
Result<void> remove_files(std::span<const std::filesystem::path> files, std::string_view step,
                          std::string_view reason);

/// Creates one folder (its parent must exist); one already there counts as created.
Result<void> make_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason);

/// One copy of copy_and_hash_together.
struct CopyJob {
  std::filesystem::path from;
  std::filesystem::path to;
  std::uint32_t mode = 0;
};

/// Copies each job's `from` to a freshly created `to` (which must not exist) with the
/// permission bits `mode`, hashing every byte as it is written: the copy is verified without
/// reading it back. Write-back to disk starts while a copy runs. The copies run several side by
/// side (largest first) under one fault point for the group. The answer is the digest of what
/// each `to` holds, in the jobs' order, or the first failure, which stops the copies not yet
/// begun; copies already made stay, and a failed one removes what it created.
Result<std::vector<std::string>> copy_and_hash_together(std::span<const CopyJob> jobs, std::string_view step,
                                                        std::string_view reason);

/// How many copies copy_and_hash_together runs side by side: each one both hashes and writes,
/// so more than the processors (or four) only take turns.
unsigned copies_at_once();

/// One copy of copy_and_hash_together from a file already open for reading (read from where it
/// stands to its end), without its fault point; safe to run on several threads at once.
Result<std::string> copy_and_hash_from(platform::LinkFreeFile& source, const std::filesystem::path& to,
                                       std::uint32_t mode, std::string_view reason);

/// Gives a file the permission bits `mode` (nothing on Windows, which has none).
Result<void> set_permission_bits(const std::filesystem::path& path, std::uint32_t mode, std::string_view reason);

/// The permission bits of a file, looked at without following links; nullopt when it cannot
/// be looked at.
std::optional<std::uint32_t> permission_bits(const std::filesystem::path& path);

}  // namespace vk
