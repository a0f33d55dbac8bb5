#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/file_descriptor.h"

namespace vk {

/// Opens a file without following a symbolic link in any component of the path, also against
/// a link swapped in after the path was checked: openat2 with RESOLVE_NO_SYMLINKS where the
/// kernel offers it, otherwise O_NOFOLLOW on the last component (the callers have checked the
/// components above it). The path must be free of links throughout, as the canonical season
/// folder and everything resolved below it are. `flags` are open(2) flags; O_NOFOLLOW and
/// O_CLOEXEC are always added. Failure: the errno value.
std::expected<platform::FileDescriptor, int> open_without_links(const std::filesystem::path& path, int flags,
                                                                 unsigned mode = 0);

}  // namespace vk
