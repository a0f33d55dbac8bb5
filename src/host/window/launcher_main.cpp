// varkhold-launcher: the launcher's window on the embedded page.
#include "host/window/launcher_app.h"

namespace vk {
AssetBundle launcher_page_assets();
}

int main(int argc, char** argv) { return vk::run_launcher(vk::launcher_page_assets(), argc, argv); }
