/*
 * Decides which addresses the view may load: app URIs and empty frames always, and http or https
 * only when scheme, host and effective port match a listed frame origin.
 */
#include "host/window/navigation_rules.h"

#include "host/window/asset_scheme.h"
#include "net/url.h"

namespace vk {

namespace {

bool same_origin(const net::Url& a, const net::Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

}  // namespace

bool may_navigate(std::string_view uri, const std::vector<std::string>& frame_origins) {
  if (is_app_uri(uri) || uri == "about:blank" || uri == "about:srcdoc") return true;
  const auto target = net::parse_url(uri);
  if (!target || (target->scheme != "http" && target->scheme != "https")) return false;
  for (const std::string& origin : frame_origins) {
    // A listed origin that fails to parse is skipped rather than rejecting the navigation.
    const auto allowed = net::parse_url(origin);
    if (allowed && same_origin(*target, *allowed)) return true;
  }
  return false;
}

bool main_document_may_show(std::string_view uri) { return is_app_uri(uri); }

}  // namespace vk
