/*
 * Serves the embedded bundle to WebKit under the custom scheme. register_asset_scheme gives WebKit
 * a SchemeData holding the bundle and the policy, and WebKit frees it together with the scheme.
 * serve runs for each request: it maps the URI to a bundle path, decompresses the asset and
 * answers with fixed security and caching headers, or with an error.
 */
#include "host/window/asset_scheme.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace vk {

namespace {

struct SchemeData {
  AssetBundle bundle;
  std::string policy;
};

void finish_with_error(WebKitURISchemeRequest* request, int status, const std::string& text) {
  // Only status 404 becomes a not-found error; every other status becomes a generic failure.
  GError* error = g_error_new_literal(G_IO_ERROR, status == 404 ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_FAILED,
                                      text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = asset_path_of(uri ? uri : "");
  if (!path) return finish_with_error(request, 404, path.error());
  const EmbeddedAsset* asset = find_asset(data->bundle, *path);
  if (!asset) return finish_with_error(request, 404, fmt::format("Not found: /{}", *path));
  auto bytes = decompress_asset(*asset);
  if (!bytes) return finish_with_error(request, 500, bytes.error());

  // The decompressed bytes move to the heap and are freed by the GBytes free function once the
  // stream no longer needs them, so the body is not copied.
  auto* owned = new std::string(std::move(*bytes));
  const gsize size = owned->size();
  GBytes* body = g_bytes_new_with_free_func(owned->data(), size,
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  const std::string mime(asset->mime_type);
  const auto semicolon = mime.find(';');
  // WebKit gets the bare type, "text/html" from "text/html; charset=utf-8", while the Content-Type
  // header below keeps the full value with its parameters.
  webkit_uri_scheme_response_set_content_type(response, mime.substr(0, semicolon).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", data->policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops this function's own references after the request is finished.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetBundle bundle, std::string content_security_policy) {
  // The bundle is copied into data; WebKit calls the delete lambda when the scheme is dropped.
  auto* data = new SchemeData{bundle, std::move(content_security_policy)};
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  // The page's origin is as trustworthy as https: secure context, CORS for its own fetches.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vk
