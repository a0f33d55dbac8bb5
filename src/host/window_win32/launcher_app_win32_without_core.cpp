// The window program of a Windows build that does not hold the launcher core yet (the commands,
// the request reader and the settings store): it stops after its runtime check, plainly.
#include "host/window_win32/launcher_app_win32.h"

namespace vk {

int run_launcher_window(const WebView2Loader&, int, char**, const std::function<void(std::string_view)>& view_failed) {
  view_failed("this build holds no launcher core");
  return 5;
}

}  // namespace vk
