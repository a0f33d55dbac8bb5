#pragma once

#include <string_view>

namespace vk {

/// The MIME type the page is served each file with, by its extension (letter case ignored).
/// WebKit refuses a module script served as anything but a JavaScript type, so the table is
/// explicit; unknown extensions are served as "application/octet-stream".
std::string_view mime_type_for(std::string_view path);

}  // namespace vk
