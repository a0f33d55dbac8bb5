#pragma once
// The desktop services of the window program on Windows: message and confirmation boxes, the
// file and folder choosers (IFileOpenDialog, IFileSaveDialog) over the main window, the
// system's handler for links (ShellExecuteW), Explorer for "reveal", and the main window's own
// operations. Called on the window thread; dialogs answer when the player closes them.
#include <windows.h>

#include <functional>
#include <string>

#include "host/services/desktop_services.h"

namespace vk {

class Win32Desktop final : public DesktopServices {
 public:
  void set_window(HWND window) { m_window = window; }
  /// What `window.close` does: the program's way of closing its window (the unload protocol).
  void set_close(std::function<void()> close) { m_close = std::move(close); }
  /// The view's runtime version, for `app.host_version`.
  void set_host_version(std::string version) { m_host_version = std::move(version); }
  void call(std::string_view command, const Json& args, Reply reply) override;

 private:
  HWND m_window = nullptr;
  std::function<void()> m_close;
  std::string m_host_version;
};

/// Hands a URL to the system's default handler (browser, mail program) without waiting for it.
/// Only http, https, mailto and tel links are handed on; false otherwise.
bool open_externally(const std::string& url);

}  // namespace vk
