/*
 * Turns addresses under the page's origin into bundle paths and unpacks the Brotli-compressed
 * embedded files. is_app_uri and asset_path_of share the origin prefix check, and decompress_asset
 * requires the asset's recorded size to be its exact decompressed length.
 */
#include "host/window/asset_paths.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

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
    // An escape needs two hex digits after '%'; "%zz" or a trailing "%4" stays literal text.
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      decoded += rest[i];
    }
  }
  // Segments are checked after decoding, so "%2e%2e" and "a%2Fb" become ".." and "a/b" and are
  // judged that way; a trailing slash leaves an empty last segment and is refused.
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
  // The output buffer is sized to the recorded length, and any other decoded length counts as
  // damage.
  std::string out(asset.size, '\0');
  std::size_t out_size = out.size();
  const auto status = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &out_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) {
    return fail(fmt::format("The embedded file /{} is damaged", asset.path));
  }
  return out;
}

}  // namespace vk
