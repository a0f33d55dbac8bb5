// The per-user folders on Windows. The known-folder service is the authority (folders a domain
// redirects included); LOCALAPPDATA and USERPROFILE, which Windows sets to the same places for
// every process, are honoured first when they hold an absolute path, so tests and portable
// set-ups can point the launcher elsewhere the way XDG_DATA_HOME does on Linux.
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <optional>

#include "platform/user_folders.h"
#include "platform/win32_text.h"

namespace vk::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  if (value == nullptr || *value == L'\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* folder = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(hr) && folder != nullptr) result = std::filesystem::path(folder);
  ::CoTaskMemFree(folder);
  return result;
}

}  // namespace

Result<std::filesystem::path> home_dir() {
  if (auto home = absolute_env(L"USERPROFILE")) return *home;
  if (auto home = known_folder(FOLDERID_Profile)) return *home;
  return fail("Could not find the home folder: the user profile folder is unknown");
}

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  const std::filesystem::path name(win32::widen(identifier));
  if (auto local = absolute_env(L"LOCALAPPDATA")) return *local / name;
  if (auto local = known_folder(FOLDERID_LocalAppData)) return *local / name;
  return fail("Could not find the application data folder: the local application data folder is unknown");
}

}  // namespace vk::platform
