#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vk {

/// One file of the page, compiled into the program brotli-compressed.
struct EmbeddedAsset {
  std::string_view path;  ///< below the origin's root, without a leading "/": "assets/index.js"
  std::string_view mime_type;
  std::span<const unsigned char> compressed;
  std::size_t size = 0;  ///< the size once decompressed
};

using AssetBundle = std::span<const EmbeddedAsset>;

/// The file at a path of the bundle, or null.
const EmbeddedAsset* find_asset(AssetBundle bundle, std::string_view path);

}  // namespace vk
