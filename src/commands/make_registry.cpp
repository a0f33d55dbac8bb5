// The one place that names every group of commands.
#include "commands/command_table.h"
#include "commands/registry.h"

namespace vk {

Registry make_registry() {
  Registry registry;
  register_catalogue_commands(registry);
  register_download_commands(registry);
  register_install_commands(registry);
  register_game_update_commands(registry);
  register_launch_commands(registry);
  register_launcher_update_commands(registry);
  register_service_commands(registry);
  return registry;
}

}  // namespace vk
