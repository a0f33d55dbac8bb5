// inspect_game_update and apply_game_update.
#include "game_updater/inspect_command.h"
#include "lib/command_table.h"
#include "lib/registry.h"

namespace vk {

void register_game_update_commands(Registry& registry) {
  registry.add(inspect_game_update_command());
  registry.add(not_available("apply_game_update", Runs::task,
                             {{"installationRoot", ArgKind::string},
                              {"season", ArgKind::season},
                              {"manifest", ArgKind::object},
                              {"operationId", ArgKind::optional_string}}));
}

}  // namespace vk
