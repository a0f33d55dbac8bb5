#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace vk::testing {

/// Whether the program runs under Wine rather than on Windows (never, on Linux): for the few
/// cases where Wine answers differently from Windows and a test must skip, saying why.
inline bool running_under_wine() {
#ifdef _WIN32
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace vk::testing
