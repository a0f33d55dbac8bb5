// The window program of a Windows build that does not hold the launcher application yet (the
// core's commands, the request reader, the settings store, the page compiled in with brotli):
// it stops after its runtime check and says so.
#include "host/window_win32/launcher_app_win32.h"

namespace vk {

int run_launcher_window(const WebView2Loader&, int, char**, const std::function<void(std::string_view)>& view_failed) {
  view_failed("this build of the launcher holds no application behind its window");
  return 5;
}

}  // namespace vk
