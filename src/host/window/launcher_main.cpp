// varkhold-launcher: the launcher's window on the embedded page.
#include "host/version_option.h"
#include "host/window/launcher_app.h"

namespace vk {
AssetBundle launcher_page_assets();
}

int main(int argc, char** argv) {
  if (vk::print_version_if_asked(argc, argv)) return 0;
  return vk::run_launcher(vk::launcher_page_assets(), argc, argv);
}
