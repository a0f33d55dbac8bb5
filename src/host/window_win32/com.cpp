/*
 * task_string copies a wide string, including its terminator, into CoTaskMemAlloc memory and
 * returns null if allocation fails; take_string copies into a std::wstring and frees with
 * CoTaskMemFree.
 */
#include "host/window_win32/com.h"

#include <objbase.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace vk::com {

LPWSTR task_string(const wchar_t* text) {
  const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

std::wstring take_string(LPWSTR text) {
  if (!text) return {};
  std::wstring copy(text);
  ::CoTaskMemFree(text);
  return copy;
}

}  // namespace vk::com
