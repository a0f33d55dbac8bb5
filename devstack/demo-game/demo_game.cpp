// varkhold-demo-game: a small stand-in for a season's game, for the season archives of the
// local backend and for the launcher's tests. It shows an X11 window titled with its season and
// the launcher variables it received. How it starts up is chosen by a file "demo-game.conf"
// beside the program ("key=value" lines), or else by a behaviour word in the program's own name
// (for example "varkhold-demo-game-starter"):
//
//   behaviour=window             the window at once (the default)
//   behaviour=starter            starts the real game as a child and exits at once
//   behaviour=late               the window after delay_ms
//   behaviour=hidden-first       an unmapped window first, the real one after delay_ms
//   behaviour=tool-first         a utility window first, the real one after delay_ms
//   behaviour=owned-first        a dialog owned by another window first, the real one after delay_ms
//   behaviour=console-then-exit  only a console-like window, then exits after delay_ms
//   behaviour=no-window          exits after delay_ms without any window
//   behaviour=silent             runs without any window
//   delay_ms=N                   (default 1000)
//   main_window=no               after a first window (or none, with "late"), exits instead of
//                                showing the real window
//   lifetime_ms=N                exits after N ms; without it the game runs until its window closes
//   report=FILE                  writes pid, session, working folder, arguments, the descriptors
//                                it was started with and its environment to FILE (relative to
//                                the working folder) at start
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "demo_settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kAsGameArgument = "--as-game";

using demo::Settings;

fs::path own_program() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program;
}

std::string env_or(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string(fallback);
}


/// The descriptors open right now and what each leads to: "0:/dev/null 1:pipe:[123] ...".
std::string open_descriptors() {
  std::string listing;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return "?";
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    // The listing's own descriptor is not one the program was started with.
    if (name == "." || name == ".." || name == std::to_string(::dirfd(folder))) continue;
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target);
    if (!listing.empty()) listing += ' ';
    listing += name + ":" + (n < 0 ? std::string("?") : std::string(target, static_cast<std::size_t>(n)));
  }
  ::closedir(folder);
  return listing;
}

void write_report(const std::string& report, int argc, const std::string& descriptors) {
  if (report.empty()) return;
  const std::string partial = report + ".writing";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << "pid=" << ::getpid() << "\nsid=" << ::getsid(0) << "\ncwd=" << fs::current_path().string()
        << "\nargs=" << (argc - 1) << "\nfds=" << descriptors << "\n";
    for (char** entry = environ; *entry != nullptr; ++entry) out << "env=" << *entry << "\n";
  }
  std::rename(partial.c_str(), report.c_str());
}

/// The real game, as a child that outlives this starter.
int start_real_game(const fs::path& program) {
  std::string path = program.string();
  std::string marker(kAsGameArgument);
  char* argv[] = {path.data(), marker.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    std::fprintf(stderr, "demo game: cannot start the game: %s\n", std::strerror(rc));
    return 1;
  }
  return 0;
}

class Display {
 public:
  Display() : m_c(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(m_c) == 0) m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
  }
  ~Display() { xcb_disconnect(m_c); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool ok() const { return m_screen != nullptr; }
  xcb_connection_t* c() const { return m_c; }
  xcb_screen_t* screen() const { return m_screen; }

  xcb_atom_t atom(std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) atom = reply->atom;
    std::free(reply);
    return atom;
  }

  void set_text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::string_view text) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
  }

  void set_atom(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t value) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &value);
  }

  /// A top-level window with a title, a class and the process id; mapped when asked.
  xcb_window_t make_window(std::string_view title, std::string_view class_pair, std::uint16_t width,
                           std::uint16_t height, bool map) {
    const xcb_window_t window = xcb_generate_id(m_c);
    const std::uint32_t values[] = {m_screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_screen->root, 40, 40, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    set_text(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    set_text(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), title);
    set_text(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, class_pair);
    set_atom(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, static_cast<std::uint32_t>(::getpid()));
    const xcb_atom_t delete_window = atom("WM_DELETE_WINDOW");
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &delete_window);
    if (map) xcb_map_window(m_c, window);
    xcb_flush(m_c);
    return window;
  }

 private:
  xcb_connection_t* m_c;
  xcb_screen_t* m_screen = nullptr;
};

using namespace std::string_view_literals;
// WM_CLASS: the instance name and the class name, each ending in NUL.
constexpr std::string_view kGameClass = "varkhold-demo-game\0VarkholdDemoGame"sv;

class Game {
 public:
  Game(Display& display, std::string season, std::optional<Clock::time_point> end)
      : m_display(display), m_season(std::move(season)), m_end(end) {
    m_lines = {
        "Varkhold Season " + m_season + " (demo game)",
        "VK_LAUNCHER_MODE=" + env_or("VK_LAUNCHER_MODE", "(unset)"),
        "VK_LAUNCHER_LANGUAGE=" + env_or("VK_LAUNCHER_LANGUAGE", "(unset)"),
        "working folder: " + fs::current_path().string(),
    };
  }

  std::string title() const {
    return "Varkhold Season " + m_season + " - VK_LAUNCHER_MODE=" + env_or("VK_LAUNCHER_MODE", "(unset)") +
           " VK_LAUNCHER_LANGUAGE=" + env_or("VK_LAUNCHER_LANGUAGE", "(unset)");
  }

  void show_main_window() {
    m_main = m_display.make_window(title(), std::string_view(kGameClass.data(), kGameClass.size() + 1), 640, 360, true);
  }

  /// Handles events until `until` (or the end of the game's life); false once the game should end.
  bool run_until(std::optional<Clock::time_point> until) {
    xcb_connection_t* c = m_display.c();
    while (true) {
      const auto now = Clock::now();
      if (m_end && now >= *m_end) return false;
      auto deadline = until;
      if (m_end && (!deadline || *m_end < *deadline)) deadline = m_end;
      if (deadline && now >= *deadline) return true;
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const bool go_on = handle(event);
        std::free(event);
        if (!go_on) return false;
      }
      if (xcb_connection_has_error(c) != 0) return false;
      int timeout = -1;
      if (deadline) {
        timeout = static_cast<int>(std::chrono::ceil<milliseconds>(*deadline - Clock::now()).count());
        if (timeout < 0) timeout = 0;
      }
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&fd, 1, timeout);
    }
  }

 private:
  bool handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_EXPOSE:
        if (reinterpret_cast<xcb_expose_event_t*>(event)->window == m_main) draw();
        return true;
      case XCB_CLIENT_MESSAGE:
        // The only protocol we announce is WM_DELETE_WINDOW: the player closed a window.
        return false;
      case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window != m_main;
      default:
        return true;
    }
  }

  void draw() {
    xcb_connection_t* c = m_display.c();
    if (m_gc == 0) {
      const xcb_font_t font = xcb_generate_id(c);
      xcb_open_font(c, font, 5, "fixed");
      m_gc = xcb_generate_id(c);
      const std::uint32_t values[] = {m_display.screen()->black_pixel, m_display.screen()->white_pixel, font};
      xcb_create_gc(c, m_gc, m_main, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, values);
      xcb_close_font(c, font);
    }
    std::int16_t y = 30;
    for (const std::string& line : m_lines) {
      const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(line.size(), 255));
      xcb_image_text_8(c, length, m_main, m_gc, 20, y, line.data());
      y = static_cast<std::int16_t>(y + 20);
    }
    xcb_flush(c);
  }

  Display& m_display;
  std::string m_season;
  std::optional<Clock::time_point> m_end;
  std::vector<std::string> m_lines;
  xcb_window_t m_main = 0;
  xcb_gcontext_t m_gc = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything of this program's own is opened.
  const std::string descriptors = open_descriptors();
  const fs::path program = own_program();
  const Settings settings = demo::read_settings(program);
  const bool as_game = argc > 1 && argv[1] == kAsGameArgument;
  const std::string& behaviour = as_game ? std::string("window") : settings.behaviour;
  const auto started = Clock::now();
  std::optional<Clock::time_point> end;
  if (settings.lifetime) end = started + *settings.lifetime;

  if (behaviour == "starter") return start_real_game(program);
  write_report(settings.report, argc, descriptors);

  if (behaviour == "no-window") {
    std::this_thread::sleep_for(settings.delay);
    return 0;
  }
  if (behaviour == "silent") {
    if (end) std::this_thread::sleep_until(*end);
    else while (true) ::pause();
    return 0;
  }

  Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "demo game: no X display to show the game on\n");
    return 1;
  }
  Game game(display, demo::season_of(program), end);
  const auto first_phase_end = started + settings.delay;

  if (behaviour == "console-then-exit") {
    constexpr std::string_view console_class = "console\0ConsoleWindowClass"sv;
    display.make_window("Console", std::string_view(console_class.data(), console_class.size() + 1), 640, 200, true);
    game.run_until(first_phase_end);
    return 1;
  }
  if (behaviour == "late") {
    if (!game.run_until(first_phase_end)) return 0;
  } else if (behaviour == "hidden-first" || behaviour == "tool-first" || behaviour == "owned-first") {
    const auto class_pair = std::string_view(kGameClass.data(), kGameClass.size() + 1);
    if (behaviour == "hidden-first") {
      display.make_window("Loading", class_pair, 320, 200, false);
    } else if (behaviour == "tool-first") {
      const xcb_window_t tool = display.make_window("Loading", class_pair, 320, 200, false);
      display.set_atom(tool, display.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                       display.atom("_NET_WM_WINDOW_TYPE_UTILITY"));
      xcb_map_window(display.c(), tool);
    } else {
      const xcb_window_t leader = display.make_window("Leader", class_pair, 320, 200, false);
      const xcb_window_t dialog = display.make_window("Loading", class_pair, 320, 200, false);
      display.set_atom(dialog, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, leader);
      xcb_map_window(display.c(), dialog);
    }
    xcb_flush(display.c());
    if (!game.run_until(first_phase_end)) return 0;
  }
  if (!settings.main_window) return 0;
  game.show_main_window();
  game.run_until(std::nullopt);
  return 0;
}
