#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "host/window/launcher_window.h"
#include "host/window/page_bridge.h"

namespace vk {

/// How long a closing window waits for the page's unload work before the process ends anyway.
inline constexpr std::chrono::milliseconds kPageUnloadLimit{2000};

/// Closing the main window, however it is asked for (the window's close button, the page's
/// `window.close`, a WebDriver session closing its window). The window disappears at once and
/// dialogs over it are answered as cancelled; then the page is navigated away, so its
/// `beforeunload`, `pagehide` and `unload` listeners run as in any browser, and the commands they
/// start are answered. Then `finished` runs: when that unload work is done, or after `limit`
/// whatever the page does. Lives until the process ends.
class WindowClosing {
 public:
  WindowClosing(LauncherWindow window, const PageBridge& bridge, std::function<void()> finished,
                std::chrono::milliseconds limit = kPageUnloadLimit);
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

  /// Starts closing (main thread). Later calls do nothing.
  void begin();

  bool started() const { return m_started; }

 private:
  static void on_load_changed(void* view, int event, void* self);
  static int on_check(void* self);
  static int on_limit(void* self);
  void finish();

  LauncherWindow m_window;
  const PageBridge& m_bridge;
  std::function<void()> m_finished;
  std::chrono::milliseconds m_limit;
  bool m_started = false;
  bool m_page_left = false;
  bool m_done = false;
  std::uint64_t m_mark = 0;
};

}  // namespace vk
