// varkhold-launcher-probe: the window program on the probe page instead of the interface, for
// the desktop tests. Everything but the embedded page is the launcher's own code.
#include "host/window/launcher_app.h"

namespace vk {
AssetBundle probe_page_assets();
}

int main(int argc, char** argv) { return vk::run_launcher(vk::probe_page_assets(), argc, argv); }
