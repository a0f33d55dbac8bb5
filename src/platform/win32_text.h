#pragma once
// The seam between the core's UTF-8 text and Windows' UTF-16: conversions and the path form
// every wide call takes. Nothing outside src/platform/*_win32.cpp and the Windows window program
// (src/host/window_win32/, Win32 code throughout) includes this.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::platform::win32 {

/// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
std::wstring widen(std::string_view text);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);

/// The absolute form of a path that the wide file functions take at any length: "\\?\C:\…" or
/// "\\?\UNC\server\share\…", with "." and ".." resolved and "/" turned into "\". Such a path
/// skips Windows' own clean-up, which is why it is made here from the full path.
std::wstring extended_path(const std::filesystem::path& path);

/// The reverse, for paths handed back to the core: "\\?\C:\…" becomes "C:\…" and
/// "\\?\UNC\server\…" becomes "\\server\…"; any other path stays as it is.
std::filesystem::path plain_path(std::wstring_view path);

/// A kernel handle, closed when dropped.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  Handle(Handle&& other) noexcept : m_handle(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return m_handle; }
  bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = m_handle;
    m_handle = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) ::CloseHandle(m_handle);
    m_handle = handle;
  }

 private:
  HANDLE m_handle = nullptr;
};

}  // namespace vk::platform::win32
