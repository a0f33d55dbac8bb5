#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk {

/// Where a navigation in the view may go: the page's own origin, an empty frame (about:blank,
/// about:srcdoc), or the origin of a season's web build (online play runs in a frame; the
/// content-security policy admits no other frame). WebKit asks the same question for the main
/// document and for frames, so the main document's own rule is kept separately, at its
/// response (see `main_document_may_show`).
bool may_navigate(std::string_view uri, const std::vector<std::string>& frame_origins);

/// Whether the main document may show this address: only the page's own origin.
bool main_document_may_show(std::string_view uri);

}  // namespace vk
