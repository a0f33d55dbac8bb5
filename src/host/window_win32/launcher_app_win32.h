#pragma once

#include <functional>
#include <string_view>

#include "host/window_win32/webview2_runtime.h"

namespace vk {

/// The window program once the WebView2 runtime is known to be there: assembles the application
/// from the compiled-in configuration, opens the main window on the embedded page and runs the
/// message loop until the window closes. Answers the process's exit code. When the view cannot
/// be created, `view_failed` is told the system's error code (the caller shows it to the player)
/// and the answer is non-zero.
int run_launcher_window(const WebView2Loader& loader, int argc, char** argv,
                        const std::function<void(std::string_view detail)>& view_failed);

}  // namespace vk
