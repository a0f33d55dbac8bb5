#pragma once

#include <filesystem>
#include <string>

#include "host/window/dev_options.h"
#include "host/window/embedded_assets.h"
#include "config/config.h"
#include "base/result.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace vk {

/// Where the view keeps what the page stores (local storage, the backend client's session) and
/// its caches.
struct ViewFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};

/// The main window and its view, made from the compiled-in window settings. The view shows the
/// bundle under the page's own origin, with the content-security policy on every document; top-
/// level navigation never leaves that origin, and links meant for a new window (target
/// "_blank", Ctrl- or Shift-click, window.open) go to the desktop's default handler instead.
/// The page's alert and confirm are native message boxes. Lives until the process ends.
struct LauncherWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
};

/// `config` must live until the process ends. A dev build's options may let a WebDriver session
/// drive the view (the view is then made for automation) and hand the page its test
/// configuration before its own scripts run.
Result<LauncherWindow> create_launcher_window(const Config& config, AssetBundle bundle, const ViewFolders& folders,
                                              const DevOptions& dev = {});

/// Loads the configured start page ("index.html" under the page's origin).
void load_start_page(const LauncherWindow& window, const Config& config);

}  // namespace vk
