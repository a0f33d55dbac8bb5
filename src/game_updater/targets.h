#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "seasons/seasons.h"

namespace vk {

/// Whether resolve_target accepts a path whose last components do not exist (yet).
enum class Missing { allowed, not_allowed };

/// Joins a relative path to a root folder, looking at every component without following links.
/// Failures ("Game update blocked: " and): "unsafe local path" (a component that is not an
/// ordinary name), "required file is missing" (missing when not allowed, or any other lookup
/// failure), "symbolic links and junctions are not update targets", "file used as a directory",
/// "update target is not a regular file" (the last component is a folder or another non-file).
/// The root itself is not examined: callers vouch for it.
Result<std::filesystem::path> resolve_target(const std::filesystem::path& root, std::string_view relative,
                                             Missing missing);

/// The SHA-256 of a file as 64 lower-case hexadecimal digits, opened without following links
/// (see platform::LinkCheck::every_component). Failures as sha256_file: "Cannot open ZIP: …",
/// "Cannot read ZIP: …".
Result<std::string> hash_file_without_links(const std::filesystem::path& path);

/// How a file's digest is obtained; plan_update substitutes one that hashes ahead in parallel.
using FileHasher = std::function<Result<std::string>(const std::filesystem::path&)>;

/// Whether the file at `path` has exactly `size` bytes and the SHA-256 `sha256` (either letter
/// case). Missing: false. A size mismatch is false without reading the file. Failures: "cannot
/// inspect file", "unsafe local file" (a folder, link or other non-file), or the hasher's.
Result<bool> matches_identity(const std::filesystem::path& path, std::uint64_t size, std::string_view sha256);
Result<bool> matches_identity(const std::filesystem::path& path, std::uint64_t size, std::string_view sha256,
                              const FileHasher& hasher);

/// The lower-case SHA-256 of a transaction target, or nullopt when nothing is there. Failures:
/// "cannot inspect transaction target", "unsafe transaction target" (a folder, link or other
/// non-file), or the hashing failure.
Result<std::optional<std::string>> inspect_target(const std::filesystem::path& path);
Result<std::optional<std::string>> inspect_target(const std::filesystem::path& path, const FileHasher& hasher);

/// The season executable is a regular file reached without links (resolve_target's reasons).
Result<void> validate_runtime(const std::filesystem::path& season_folder, const Season& season);

}  // namespace vk
