#pragma once

#include <functional>
#include <string>

#include "host/services/desktop_services.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vk {

/// The desktop services of the window program, on GTK: native message, confirmation and file
/// dialogs over the main window, the desktop's default handler for links, and the main window's
/// own operations. Called on the main thread; dialogs answer when the player closes them.
class GtkDesktop final : public DesktopServices {
 public:
  void set_window(GtkWindow* window, WebKitWebView* view) {
    m_window = window;
    m_view = view;
  }
  /// What `window.close` does: the program's way of closing its window (see WindowClosing).
  void set_close(std::function<void()> close) { m_close = std::move(close); }
  void call(std::string_view command, const Json& args, Reply reply) override;

 private:
  GtkWindow* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
  std::function<void()> m_close;
};

/// Hands a URL to the desktop's default handler (browser, mail program) without waiting for it.
/// Only http, https, mailto and tel links are handed on; false otherwise.
bool open_externally(const std::string& url);

}  // namespace vk
