#pragma once

#include "host/window/embedded_assets.h"

namespace vk {

/// The window program: assembles the application from the compiled-in configuration, opens the
/// main window on the bundle and runs the event loop until the window closes. Answers the
/// process's exit code; a fatal error at start answers non-zero (with one line on stderr).
/// Closing the window lets the page's unload listeners run (for about two seconds at most), then
/// ends the process, even while commands still run.
int run_launcher(AssetBundle bundle, int argc, char** argv);

}  // namespace vk
