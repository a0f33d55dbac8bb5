#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/private_files.h"
#include "platform/win32_files.h"
#include "platform/win32_text.h"

namespace vk::platform {

// The user's temporary folder (in the local application data folder) is already closed to
// other accounts, and what is made inside inherits that; the names are fresh, so nothing made
// by another program beforehand is used.

Result<std::filesystem::path> make_private_folder(std::string_view prefix) {
  std::wstring base(MAX_PATH + 1, L'\0');
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
  if (length == 0 || length > base.size()) return fail(win32::last_error_text());
  base.resize(length);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto folder = std::filesystem::path(base) /
                        (win32::widen(prefix) + std::to_wstring(random()) + std::to_wstring(random()));
    if (::CreateDirectoryW(win32::extended_path(folder).c_str(), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return fail(win32::last_error_text());
  }
  return fail(os_error_text(ERROR_ALREADY_EXISTS));
}

Result<std::filesystem::path> write_private_program(const std::filesystem::path& folder, std::string_view name,
                                                    std::string_view bytes) {
  // Windows knows a program by its ending: without ".exe" the shell, the antivirus and the
  // player's own eyes would not take the file for one.
  std::wstring file_name = win32::widen(name);
  if (!file_name.ends_with(L".exe")) file_name += L".exe";
  const auto path = folder / file_name;
  // CREATE_NEW fails on anything already there, a link included.
  win32::Handle file(::CreateFileW(win32::extended_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(win32::last_error_text());
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail(win32::last_error_text());
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(file.get())) return fail(win32::last_error_text());
  return path;
}

}  // namespace vk::platform
