/*
 * Shows a start-up failure in one of two ways: a modal error box, or, in dev builds that ask for
 * it through the environment, one line on standard error. notices_go_to_stderr makes the choice,
 * and show_notice widens both strings for MessageBoxW.
 */
#include "host/window_win32/notice_box.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32_text.h"

namespace vk {

namespace {

bool notices_go_to_stderr() {
#if defined(VARKHOLD_DEV_BUILD)
  const char* value = std::getenv("VARKHOLD_NOTICE_TO_STDERR");
  return value && std::string_view(value) == "1";
#else
  return false;
#endif
}

}  // namespace

void show_notice(std::string_view title, std::string_view text) {
  if (notices_go_to_stderr()) {
    // The %.*s form prints exactly size() characters, because a string_view need not end in a
    // null. The flush makes sure a reading test sees the line before the process exits.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    return;
  }
  const std::wstring wide_title = platform::win32::widen(title);
  const std::wstring wide_text = platform::win32::widen(text);
  ::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace vk
