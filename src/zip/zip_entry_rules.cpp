/*
 * Turns an entry's raw name and attributes into what extraction decides on: a path confined to the
 * target folder, whether a component is invalid on Windows, whether the entry is a folder, and its
 * Unix mode, from which symbolic links are recognised. The functions share no state;
 * breaks_windows_path_rule takes the output of safe_relative_path, and is_symbolic_link builds on
 * unix_mode.
 */
#include "zip/zip_entry_rules.h"

namespace vk {

namespace {

constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kFileTypeMask = 0xF000;
constexpr std::uint32_t kSymbolicLinkType = 0xA000;

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<SafeRelativePath> safe_relative_path(std::string_view raw_name) {
  // The NUL test runs on the raw bytes, which ZipArchive keeps unaltered for this check.
  if (raw_name.empty() || raw_name.find('\0') != std::string_view::npos) return std::nullopt;
  if (is_separator(raw_name.front())) return std::nullopt;
  if (raw_name.size() >= 2 && is_ascii_letter(raw_name[0]) && raw_name[1] == ':') return std::nullopt;

  SafeRelativePath path;
  std::size_t start = 0;
  // The bound is <= so a name ending in a separator yields one last empty component, which is
  // dropped; "./a//b/" splits into ".", "a", "", "b", "" and gives {a, b}.
  while (start <= raw_name.size()) {
    std::size_t end = start;
    while (end < raw_name.size() && !is_separator(raw_name[end])) ++end;
    const std::string_view component = raw_name.substr(start, end - start);
    if (component == "..") {
      // A ".." with nothing left to take back climbs above the top folder, as the second ".." in
      // "a/../../b.txt" does.
      if (path.empty()) return std::nullopt;
      path.pop_back();
    } else if (!component.empty() && component != ".") {
      path.emplace_back(component);
    }
    start = end + 1;
  }
  // A name that cancels itself out, like "a/..", names the top folder itself and gets none too.
  if (path.empty()) return std::nullopt;
  return path;
}

bool breaks_windows_path_rule(const SafeRelativePath& path) {
  for (const std::string& component : path) {
    if (component.find(':') != std::string::npos) return true;
    if (component.empty() || component.back() == ' ' || component.back() == '.') return true;
  }
  return false;
}

bool is_folder_entry(std::string_view raw_name) { return !raw_name.empty() && is_separator(raw_name.back()); }

std::optional<std::uint32_t> unix_mode(std::uint8_t host_system, std::uint32_t external_attributes) {
  if (external_attributes == 0) return std::nullopt;
  // Host 3 always takes its mode from the upper 16 bits; any other non-DOS host does so only when
  // those bits are set, so host 11 with 0x20 gives none.
  if (host_system == kHostUnix || (host_system != kHostMsDos && external_attributes > 0xFFFF)) {
    return external_attributes >> 16;
  }
  if (host_system == kHostMsDos) {
    // MS-DOS carries only a directory bit and a read-only bit, and its upper bits are ignored; the
    // mask clears the write bits, so 0x21 gives 0100444 and 0x11 gives 040555.
    std::uint32_t mode = (external_attributes & kDosDirectory) != 0 ? 040775 : 0100664;
    if ((external_attributes & kDosReadOnly) != 0) mode &= 0140555;
    return mode;
  }
  return std::nullopt;
}

bool is_symbolic_link(const ZipEntry& entry) {
  const auto mode = unix_mode(entry.host_system, entry.external_attributes);
  return mode && (*mode & kFileTypeMask) == kSymbolicLinkType;
}

}  // namespace vk
