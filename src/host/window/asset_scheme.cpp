#include "host/window/asset_scheme.h"

#include <brotli/decode.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>

namespace vk {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct SchemeData {
  AssetBundle bundle;
  std::string policy;
};

void finish_with_error(WebKitURISchemeRequest* request, int status, const std::string& text) {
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
  webkit_uri_scheme_response_set_content_type(response, mime.substr(0, semicolon).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", data->policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Result<std::string> asset_path_of(std::string_view uri) {
  if (!is_app_uri(uri)) return fail(fmt::format("Not a page address: {}", uri));
  std::string_view rest = uri.substr(kAppOrigin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return std::string("index.html");

  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      decoded += rest[i];
    }
  }
  std::size_t start = 0;
  while (start <= decoded.size()) {
    const std::size_t end = std::min(decoded.find('/', start), decoded.size());
    const std::string_view segment = std::string_view(decoded).substr(start, end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos ||
        segment.find('\\') != std::string_view::npos) {
      return fail(fmt::format("Not a page address: {}", uri));
    }
    start = end + 1;
  }
  return decoded;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t out_size = out.size();
  const auto status = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &out_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) {
    return fail(fmt::format("The embedded file /{} is damaged", asset.path));
  }
  return out;
}

void register_asset_scheme(WebKitWebContext* context, AssetBundle bundle, std::string content_security_policy) {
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
