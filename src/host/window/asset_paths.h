#pragma once
// The page's own origin and the embedded files' paths under it, for every window program.

#include <string>
#include <string_view>

#include "base/result.h"
#include "host/window/embedded_assets.h"

namespace vk {

/// The page's own origin: the custom scheme and its one host.
inline constexpr std::string_view kAppScheme = "varkhold";
inline constexpr std::string_view kAppOrigin = "varkhold://app";

/// Whether a URI belongs to the page's own origin (scheme and host, letter case ignored).
bool is_app_uri(std::string_view uri);

/// The bundle path a URI of the page's origin names: "varkhold://app/assets/x.js?v=1" gives
/// "assets/x.js", the root gives "index.html". Percent-escapes are decoded; a path that would
/// climb out of the root ("..", "." segments, empty segments, NUL) is refused.
Result<std::string> asset_path_of(std::string_view uri);

/// The bytes of an asset, decompressed.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace vk
