#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip_archive.h"

namespace vk {

/// A path inside the folder an archive is extracted into: its components, none empty, none
/// "." or "..". Joined to a folder it always stays inside that folder.
using SafeRelativePath = std::vector<std::string>;

/// The entry name as a path that cannot leave the folder it is joined to, or none. "/" and
/// "\" both separate components; empty and "." components are dropped and ".." takes back the
/// component before it. None when the name holds a NUL, starts with a separator (a root or a
/// UNC prefix) or a drive ("C:"), climbs above the top with "..", or names nothing at all.
std::optional<SafeRelativePath> safe_relative_path(std::string_view raw_name);

/// Whether a component cannot be a Windows file name: it holds ":" (a drive or a stream) or
/// ends with a space or a period (Windows would silently drop those). Nothing else is tested.
bool breaks_windows_path_rule(const SafeRelativePath& path);

/// A folder entry's raw name ends with "/" or "\".
bool is_folder_entry(std::string_view raw_name);

/// The Unix mode an entry carries, from its host-system byte and external attributes.
std::optional<std::uint32_t> unix_mode(std::uint8_t host_system, std::uint32_t external_attributes);

/// An entry whose mode says symbolic link.
bool is_symbolic_link(const ZipEntry& entry);

}  // namespace vk
