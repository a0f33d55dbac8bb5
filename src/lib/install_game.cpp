// install_game.
#include "lib/command_table.h"
#include "lib/registry.h"

namespace vk {

void register_install_commands(Registry& registry) {
  // Registers install_game through not_available with its schema: installation root, season,
  // expected digest and an optional operation id.
  registry.add(not_available("install_game", Runs::task,
                             {{"installationRoot", ArgKind::string},
                              {"season", ArgKind::season},
                              {"expectedSha256", ArgKind::string},
                              {"operationId", ArgKind::optional_string}}));
}

}  // namespace vk
