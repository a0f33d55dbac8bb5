// inspect_game_update and apply_game_update.
#include "game_updater/apply_update_command.h"
#include "game_updater/inspect_command.h"
#include "game_updater/manifest.h"
#include "commands/command_table.h"
#include "commands/registry.h"

namespace vk {

Result<std::shared_ptr<const GameUpdateManifest>> decode_manifest_argument(const Json& value) {
  auto decoded = decode_manifest(value);
  if (!decoded) return fail(std::move(decoded.error()));
  return std::make_shared<const GameUpdateManifest>(std::move(*decoded));
}

void register_game_update_commands(Registry& registry) {
  registry.add(inspect_game_update_command());
  registry.add(apply_game_update_command());
}

}  // namespace vk
