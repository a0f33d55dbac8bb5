#include "host/window_win32/start_mark_win32.h"

#include <windows.h>

#include <string>

#include "platform/win32_text.h"

namespace vk {

namespace {
constexpr const wchar_t* kVariable = L"VARKHOLD_START_MARK";
}

StartMarkWin32 StartMarkWin32::from_environment() {
  StartMarkWin32 mark;
  const DWORD length = ::GetEnvironmentVariableW(kVariable, nullptr, 0);
  if (length > 1) {
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(kVariable, value.data(), length));
    const std::filesystem::path path(value);
    if (path.is_absolute()) mark.m_path = path;
  }
  ::SetEnvironmentVariableW(kVariable, nullptr);
  _wputenv(L"VARKHOLD_START_MARK=");
  return mark;
}

void StartMarkWin32::write(const std::string& version) {
  if (!m_path || m_written) return;
  m_written = true;
  // Written beside the mark and moved onto it, so the installer never reads half a version. The
  // partial file is made new (never an existing file or link someone put there).
  const std::wstring partial = platform::win32::extended_path(m_path->wstring() + L".writing");
  const std::wstring target = platform::win32::extended_path(*m_path);
  platform::win32::Handle file(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return;
  const std::string text = version + "\r\n";
  DWORD written = 0;
  const bool complete = ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                        written == text.size() && ::FlushFileBuffers(file.get());
  file.reset();
  if (!complete || !::MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(partial.c_str());
  }
}

}  // namespace vk
