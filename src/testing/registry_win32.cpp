// The Windows build does not hold every group of commands yet (the library's join it later; see
// commands/CMakeLists.txt), so the one place that names them all is not built there. Tests that
// set up a whole command context get the groups the Windows build has; a test calling a
// command of a missing group fails with the registry's unknown-command error.
#include "commands/command_table.h"
#include "commands/registry.h"

namespace vk {

Registry make_registry() {
  Registry registry;
  register_game_update_commands(registry);
  register_launcher_update_commands(registry);
  register_service_commands(registry);
  return registry;
}

}  // namespace vk
