#include "game_updater/manifest_text.h"

#include "base/json.h"
#include "game_updater/manifest_reader.h"

namespace vk {

Result<GameUpdateManifest> decode_manifest_text(std::string_view text) {
  {
    ManifestReader reader;
    if (Json::sax_parse(text.begin(), text.end(), &reader) && reader.complete()) return std::move(reader.manifest);
  }
  // Not the well-formed shape: the strict decoding names what is wrong (rare, so the whole
  // document costs nothing that matters here).
  const Json document = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("not valid JSON");
  return decode_manifest(document);
}

}  // namespace vk
