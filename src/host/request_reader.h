#pragma once

#include <memory>
#include <string_view>

#include "base/json.h"
#include "commands/registry.h"

namespace vk {

struct GameUpdateManifest;

/// A bridge request as read from its JSON text.
struct ReadRequest {
  /// The request as JSON; discarded when the text is not JSON. When `manifest` is set, the
  /// `manifest` member of its `args` holds an empty object in place of the manifest.
  Json document;
  /// The update manifest of the request's `args`, decoded into its records while the text was
  /// parsed; for Registry::invoke.
  std::shared_ptr<const GameUpdateManifest> manifest;
};

/// Parses a bridge request's text (`{"cmd":…,"args":{…},…}`, whatever else it holds) without
/// ever building the manifest argument as a JSON document: a 100000-file manifest then costs its
/// records (about its text's size) instead of a document several times that.
///
/// The manifest is taken this way only when `args` and its `manifest` appear once, the manifest
/// has the well-formed shape, and `cmd` names a command of `registry` that takes an
/// `ArgKind::manifest` of that name. Anything else (an odd request, a manifest with a fault, a
/// text that is not JSON) is parsed again as a whole document, exactly as before, so every
/// refusal and failure text stays what the document gives.
ReadRequest read_request(std::string_view text, const Registry& registry);

}  // namespace vk
