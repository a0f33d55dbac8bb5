#pragma once
// The core's text is UTF-8. A std::filesystem::path made from a std::string, or turned back
// with .string(), uses the system's narrow encoding instead: UTF-8 on Linux, but the ANSI code
// page on Windows, which mangles every name outside it. These two go through UTF-8 on every
// platform; paths that come from or go to text (JSON, messages, the command line) use them.
#include <filesystem>
#include <string>
#include <string_view>

namespace vk::platform {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace vk::platform
