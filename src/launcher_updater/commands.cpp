// The five launcher self-update commands.
#include "lib/command_table.h"
#include "lib/registry.h"

namespace vk {

// Registers the same five names with the same run modes as the full registration, each bound to
// `not_available`, so builds with this file have the same table entries.
void register_launcher_update_commands(Registry& registry) {
  registry.add(not_available("launcher_update_info", Runs::inline_call, {}));
  registry.add(not_available("check_launcher_update", Runs::task, {}));
  registry.add(not_available("download_launcher_update", Runs::task, {}));
  registry.add(not_available("install_launcher_update", Runs::task, {}));
  registry.add(not_available("discard_launcher_update", Runs::inline_call, {}));
}

}  // namespace vk
