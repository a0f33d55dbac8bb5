// launch_game.
#include "lib/command_table.h"
#include "lib/registry.h"

namespace vk {

void register_launch_commands(Registry& registry) {
  // Registers launch_game through not_available, declaring root, season and an optional language.
  registry.add(not_available("launch_game", Runs::task,
                             {{"installationRoot", ArgKind::string},
                              {"season", ArgKind::season},
                              {"language", ArgKind::optional_string}}));
}

}  // namespace vk
