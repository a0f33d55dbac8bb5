/*
 * Finds a bundled page file by exact path, scanning linearly; null if absent.
 */
#include "host/window/embedded_assets.h"

namespace vk {

const EmbeddedAsset* find_asset(AssetBundle bundle, std::string_view path) {
  for (const EmbeddedAsset& asset : bundle) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

}  // namespace vk
