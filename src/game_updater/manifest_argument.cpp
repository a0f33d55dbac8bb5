// The decoder the command registry uses for every "manifest" argument.
#include "commands/registry.h"
#include "game_updater/manifest.h"

namespace vk {

Result<std::shared_ptr<const GameUpdateManifest>> decode_manifest_argument(const Json& value) {
  auto decoded = decode_manifest(value);
  if (!decoded) return fail(std::move(decoded.error()));
  return std::make_shared<const GameUpdateManifest>(std::move(*decoded));
}

}  // namespace vk
