// varkhold-demo-game.exe: the Windows build of the demo game, with the same behaviours as the
// X11 one (see demo_game.cpp for the list): a "demo-game.conf" file beside the program
// ("key=value" lines), or else a behaviour word in the program's own name, chooses how it
// starts up. Its windows are real Win32 windows, so the start-up watch sees what it sees for a
// player's game: the main window's class is "VarkholdDemoGame"; the console stand-in's is
// "ConsoleWindowClass".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo_settings.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The starter passes this as the child's first argument; wmain then forces the behaviour to
// "window", so the child never acts as a starter again.
constexpr std::wstring_view kAsGameArgument = L"--as-game";
constexpr const wchar_t* kGameClass = L"VarkholdDemoGame";
constexpr const wchar_t* kConsoleClass = L"ConsoleWindowClass";

using demo::Settings;

// Two passes: the first call, with no buffer, returns the byte count, and the second fills a
// string of that size. Empty input returns early because a zero length makes the sizing call fail.
std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

// Same two-pass sizing as utf8, in the other direction; the report path goes through it.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
  return out;
}

fs::path own_program() {
  // 32768 wide characters is the longest extended-length path; the resize drops the unused tail,
  // and a failed call gives length 0 and so an empty path.
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return fs::path(path);
}

std::string env_or(const wchar_t* name, std::string_view fallback) {
  // Reads the wide environment, so non-ASCII values come out as UTF-8.
  const wchar_t* value = ::_wgetenv(name);
  return value != nullptr ? utf8(value) : std::string(fallback);
}


/// pid, parent, working folder, arguments and environment, written whole (through a rename)
/// so a reader never sees half a report.
void write_report(const std::string& report, int argc, wchar_t** argv) {
  if (report.empty()) return;
  // A relative report path resolves against the current working folder.
  const fs::path target = fs::path(wide(report));
  fs::path partial = target;
  partial += L".writing";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "pid=" << ::GetCurrentProcessId() << "\ncwd=" << fs::current_path().string() << "\nargs=" << (argc - 1)
        << "\n";
    for (int i = 1; i < argc; ++i) out << "arg=" << utf8(argv[i]) << "\n";
    // The block is a run of NUL-terminated strings ended by an empty one; the loop steps over each
    // string plus its terminator and stops at the empty string.
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
      out << "env=" << utf8(entry) << "\n";
    }
    ::FreeEnvironmentStringsW(block);
  }
  ::MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

/// The real game, as a process that outlives this starter.
int start_real_game(const fs::path& program) {
  // The program path is quoted so a folder such as "Season 3" stays one argument. CreateProcessW
  // may write into the command line, which is why it gets a non-const buffer.
  std::wstring line = L"\"" + program.native() + L"\" " + std::wstring(kAsGameArgument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "demo game: cannot start the game (error %lu)\n", ::GetLastError());
    return 1;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return 0;
}

struct Game {
  Settings settings;
  std::string season;
  std::vector<std::wstring> lines;
  HWND main = nullptr;
  // A thread timer has no window, so its WM_TIMER arrives with a null hwnd; 0 means no lifetime
  // was set.
  UINT_PTR lifetime_timer = 0;  ///< ends the game when it fires

  std::wstring title() const {
    return wide("Varkhold Season " + season + " - VK_LAUNCHER_MODE=" + env_or(L"VK_LAUNCHER_MODE", "(unset)") +
                " VK_LAUNCHER_LANGUAGE=" + env_or(L"VK_LAUNCHER_LANGUAGE", "(unset)"));
  }
};

// window_procedure dereferences this for every message, so it must be set before any window is
// created.
Game* g_game = nullptr;  // the one game of this process, for the window procedure

HWND make_window(const wchar_t* window_class, const std::wstring& title, int width, int height, DWORD ex_style,
                 HWND owner, bool show) {
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, ex_style);
  HWND window = ::CreateWindowExW(ex_style, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, 40, 40,
                                  frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  if (show && window != nullptr) ::ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

void show_main_window(Game& game) {
  if (!game.settings.main_window) {
    ::PostQuitMessage(0);
    return;
  }
  game.main = make_window(kGameClass, game.title(), 640, 360, 0, nullptr, true);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Relies on wmain having set g_game before the first window was created.
  Game& game = *g_game;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(window, &paint);
      if (window == game.main) {
        int y = 20;
        for (const std::wstring& line : game.lines) {
          ::TextOutW(dc, 20, y, line.c_str(), static_cast<int>(line.size()));
          y += 20;
        }
      }
      ::EndPaint(window, &paint);
      return 0;
    }
    // Posting quit instead of calling DefWindowProcW leaves the window in place and ends the loop
    // in run with exit code 0.
    case WM_CLOSE:
      // The player closed a window: the game ends.
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, w, l);
  }
}

/// Runs the message loop until the game ends or, with `until`, until that much time has passed.
/// False once the game should end.
bool run(const Game& game, std::optional<milliseconds> until, int& exit_code) {
  UINT_PTR phase = 0;
  // A null window makes this a thread timer whose id is what SetTimer returns, compared below.
  if (until) phase = ::SetTimer(nullptr, 0, static_cast<UINT>(until->count()), nullptr);
  MSG message;
  while (true) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessageW returns 0 for WM_QUIT, whose wParam is the PostQuitMessage code, and -1 on
      // failure, reported as exit code 1.
      exit_code = got == 0 ? static_cast<int>(message.wParam) : 1;
      return false;
    }
    if (message.message == WM_TIMER && message.hwnd == nullptr) {
      if (message.wParam == game.lifetime_timer) {
        exit_code = 0;
        return false;
      }
      if (message.wParam == phase) {
        ::KillTimer(nullptr, phase);
        return true;
      }
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void register_class(const wchar_t* name) {
  WNDCLASSW registration{};
  registration.lpfnWndProc = window_procedure;
  registration.hInstance = ::GetModuleHandleW(nullptr);
  registration.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // Win32 wants a system colour brush as the colour index plus one.
  registration.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  registration.lpszClassName = name;
  ::RegisterClassW(&registration);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const fs::path program = own_program();
  Game game;
  game.settings = demo::read_settings(program);
  game.season = demo::season_of(program);
  const bool as_game = argc > 1 && argv[1] == kAsGameArgument;
  const std::string behaviour = as_game ? std::string("window") : game.settings.behaviour;

  // The starter returns before writing a report, so the report comes from the child it starts.
  if (behaviour == "starter") return start_real_game(program);
  write_report(game.settings.report, argc, argv);

  if (behaviour == "no-window") {
    ::Sleep(static_cast<DWORD>(game.settings.delay.count()));
    return 0;
  }
  if (behaviour == "silent") {
    ::Sleep(game.settings.lifetime ? static_cast<DWORD>(game.settings.lifetime->count()) : INFINITE);
    return 0;
  }

  g_game = &game;
  game.lines = {
      wide("Varkhold Season " + game.season + " (demo game)"),
      wide("VK_LAUNCHER_MODE=" + env_or(L"VK_LAUNCHER_MODE", "(unset)")),
      wide("VK_LAUNCHER_LANGUAGE=" + env_or(L"VK_LAUNCHER_LANGUAGE", "(unset)")),
      L"working folder: " + fs::current_path().native(),
  };
  register_class(kGameClass);
  register_class(kConsoleClass);
  if (game.settings.lifetime) {
    // Started before any phase, so the lifetime counts from here and can end the game during a
    // first phase.
    game.lifetime_timer = ::SetTimer(nullptr, 0, static_cast<UINT>(game.settings.lifetime->count()), nullptr);
  }
  int exit_code = 0;

  if (behaviour == "console-then-exit") {
    make_window(kConsoleClass, L"Console", 640, 200, 0, nullptr, true);
    run(game, game.settings.delay, exit_code);
    // Exits with 1 whether the delay ran out or the player closed the console window.
    return 1;
  }
  if (behaviour == "late") {
    if (!run(game, game.settings.delay, exit_code)) return exit_code;
  } else if (behaviour == "hidden-first") {
    // Never shown, so the watch sees only a hidden window of the game's class until the delay
    // ends.
    make_window(kGameClass, L"Loading", 320, 200, 0, nullptr, false);
    if (!run(game, game.settings.delay, exit_code)) return exit_code;
  } else if (behaviour == "tool-first") {
    make_window(kGameClass, L"Loading", 320, 200, WS_EX_TOOLWINDOW, nullptr, true);
    if (!run(game, game.settings.delay, exit_code)) return exit_code;
  } else if (behaviour == "owned-first") {
    // The leader stays hidden while the visible "Loading" window is owned by it.
    HWND leader = make_window(kGameClass, L"Leader", 320, 200, 0, nullptr, false);
    make_window(kGameClass, L"Loading", 320, 200, 0, leader, true);
    if (!run(game, game.settings.delay, exit_code)) return exit_code;
  }
  if (!game.settings.main_window) return 0;
  show_main_window(game);
  run(game, std::nullopt, exit_code);
  return exit_code;
}
