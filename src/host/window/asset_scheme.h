#pragma once

#include <string>
#include <string_view>

#include "host/window/asset_paths.h"
#include "host/window/embedded_assets.h"
#include "base/result.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace vk {

/// Serves the bundle under the page's origin in this context, every answer carrying the
/// content-security policy. The bundle must outlive the context.
void register_asset_scheme(WebKitWebContext* context, AssetBundle bundle, std::string content_security_policy);

}  // namespace vk
