// A small Windows program the platform tests start. Switches, in any order:
//   --report FILE          writes its working folder, environment and arguments to FILE (UTF-8)
//   --window CLASS W H     shows a top-level window of that class with a W×H client area
//   --tool                 …with the tool-window style
//   --owned                …owned by a hidden window of the same program
//   --stay                 keeps running until ended
//   --exit CODE            ends with that exit code (after the rest)
//   --identity FILE        writes "<process id> <creation time>" to FILE, the creation time as the
//                          launcher's start mark gives it (100 ns units since 1601, in decimal)
//   --sleep MS             waits MS milliseconds before going on
//   --hold FILE MS         opens FILE as an antivirus scanning it would (others may read it, not
//                          replace or delete it), prints "held", and closes it after MS milliseconds
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

void report(const wchar_t* file, int argc, wchar_t** argv) {
  std::string text;
  wchar_t folder[32768];
  ::GetCurrentDirectoryW(32768, folder);
  text += "folder=" + utf8(folder) + "\n";
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) text += "env " + utf8(entry) + "\n";
  ::FreeEnvironmentStringsW(block);
  for (int i = 1; i < argc; ++i) text += "arg " + utf8(argv[i]) + "\n";
  HANDLE out = ::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(out);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* window_class = nullptr;
  int width = 0, height = 0;
  bool tool = false, owned = false, stay = false;
  int exit_code = 0;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--report" && i + 1 < argc) {
      report(argv[++i], argc, argv);
    } else if (argument == L"--window" && i + 3 < argc) {
      window_class = argv[++i];
      width = _wtoi(argv[++i]);
      height = _wtoi(argv[++i]);
    } else if (argument == L"--tool") {
      tool = true;
    } else if (argument == L"--owned") {
      owned = true;
    } else if (argument == L"--stay") {
      stay = true;
    } else if (argument == L"--exit" && i + 1 < argc) {
      exit_code = _wtoi(argv[++i]);
    } else if (argument == L"--identity" && i + 1 < argc) {
      FILETIME created{}, exited{}, kernel{}, user{};
      ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
      const auto start = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
      const std::string text = std::to_string(::GetCurrentProcessId()) + " " + std::to_string(start) + "\n";
      HANDLE out = ::CreateFileW(argv[++i], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      ::CloseHandle(out);
    } else if (argument == L"--sleep" && i + 1 < argc) {
      ::Sleep(static_cast<DWORD>(_wtoi(argv[++i])));
    } else if (argument == L"--hold" && i + 2 < argc) {
      const wchar_t* file = argv[++i];
      const int milliseconds = _wtoi(argv[++i]);
      HANDLE held = ::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
      if (held == INVALID_HANDLE_VALUE) return 2;
      std::printf("held\n");
      std::fflush(stdout);
      ::Sleep(static_cast<DWORD>(milliseconds));
      ::CloseHandle(held);
    }
  }
  if (window_class != nullptr) {
    WNDCLASSW registration{};
    registration.lpfnWndProc = window_procedure;
    registration.hInstance = ::GetModuleHandleW(nullptr);
    registration.lpszClassName = window_class;
    ::RegisterClassW(&registration);
    HWND owner = nullptr;
    if (owned) {
      owner = ::CreateWindowExW(0, window_class, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                registration.hInstance, nullptr);
    }
    RECT frame{0, 0, width, height};
    const DWORD style = WS_OVERLAPPEDWINDOW;
    ::AdjustWindowRectEx(&frame, style, FALSE, tool ? WS_EX_TOOLWINDOW : 0);
    HWND window = ::CreateWindowExW(tool ? WS_EX_TOOLWINDOW : 0, window_class, L"probe", style, 10, 10,
                                    frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                                    registration.hInstance, nullptr);
    ::ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } else if (stay) {
    ::Sleep(INFINITE);
  }
  return exit_code;
}
