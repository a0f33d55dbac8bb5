#pragma once

// Digests of files on disk: the season archives and the game files an update replaces.

#include <filesystem>
#include <string>

#include "base/result.h"
#include "base/sha256.h"
#include "platform/link_free_files.h"
#include "platform/readable_file.h"

namespace vk {

/// SHA-256 of a file, read from start to end in reads of at most 1 MiB. Failures:
/// "Cannot open ZIP: {os error}" and "Cannot read ZIP: {os error}".
Result<std::string> sha256_file(const std::filesystem::path& path);

/// SHA-256 of what remains to be read from an open file, in the same reads; failure "Cannot read
/// ZIP: {os error}". The file stays open.
Result<std::string> sha256_of(platform::ReadableFile& file);

/// The same for a file the game updater opened without following links.
Result<std::string> sha256_of(platform::LinkFreeFile& file);

#ifndef _WIN32
/// The same for an open descriptor, which stays open.
Result<std::string> sha256_descriptor(int fd);
#endif

}  // namespace vk
