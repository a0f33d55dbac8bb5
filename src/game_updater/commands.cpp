// inspect_game_update and apply_game_update.
#include "game_updater/apply_update_command.h"
#include "game_updater/inspect_command.h"
#include "commands/command_table.h"
#include "commands/registry.h"

namespace vk {

// Adds the two game-update commands, inspect then apply, to the given registry; nothing else is
// registered here.
void register_game_update_commands(Registry& registry) {
  registry.add(inspect_game_update_command());
  registry.add(apply_game_update_command());
}

}  // namespace vk
