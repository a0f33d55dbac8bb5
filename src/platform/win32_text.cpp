/*
 * Converts text between UTF-8 and UTF-16 by calling each Win32 conversion twice: once to measure
 * and once to fill. Also turns paths into and out of the "\\?\" form that the wide file functions
 * take at any length; for drive and UNC paths, extended_path and plain_path undo each other.
 */
#include "platform/win32_text.h"

#include <climits>
#include <vector>

namespace vk::platform::win32 {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // The conversion functions take an int length, so longer text gives an empty string rather than
  // a cut one.
  if (text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring extended_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.starts_with(LR"(\\?\)")) return given;
  // GetFullPathNameW resolves "." and ".." and the current folder; it works at any length.
  DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0) return given;
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
  // The filling call returns the length without the terminating null, so resizing drops that null.
  full.resize(size);
  if (full.starts_with(LR"(\\.\)")) return full;  // a device: left alone
  // For example "\\server\share\x" becomes "\\?\UNC\server\share\x", and "C:\a\..\b", already
  // resolved to "C:\b", becomes "\\?\C:\b".
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

std::filesystem::path plain_path(std::wstring_view path) {
  if (path.starts_with(LR"(\\?\UNC\)")) return std::filesystem::path(L"\\\\" + std::wstring(path.substr(8)));
  // Index 5 is the colon of "\\?\C:", so only drive paths lose the prefix; any other "\\?\" form
  // is returned whole.
  if (path.starts_with(LR"(\\?\)") && path.size() >= 6 && path[5] == L':') {
    return std::filesystem::path(std::wstring(path.substr(4)));
  }
  return std::filesystem::path(std::wstring(path));
}

}  // namespace vk::platform::win32
