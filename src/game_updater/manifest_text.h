#pragma once

#include <string_view>

#include "base/result.h"
#include "game_updater/manifest.h"

namespace vk {

/// decode_manifest for a manifest still in its JSON text: the records are filled while the text
/// is parsed, so no document of the whole manifest is ever built (a 100000-file manifest takes
/// about twice its text's size instead of ten times). Anything the strict decoding would refuse
/// is handed to it, so answers and failure texts are exactly decode_manifest's; text that is not
/// JSON fails with "not valid JSON".
Result<GameUpdateManifest> decode_manifest_text(std::string_view text);

}  // namespace vk
