/*
 * Checks a download URL before anything is fetched. The text is first decoded as UTF-8 and refused
 * if any code point is a control or white-space character. It is then parsed and held to the
 * HTTPS, trusted-host, no-credentials, no-fragment, port-443 rule, and the parsed URL is returned.
 */
#include "net/download_url.h"

namespace vk {

std::optional<std::u32string> utf8_code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides the sequence length. A stray continuation byte, a byte from 0xF8
    // up, or a sequence running past the end makes the whole text fail.
    std::size_t length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // The lead byte keeps its low 7-length bits and each continuation byte adds six more, so C3 A9
    // gives 0x03 and then (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? b0 : b0 & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

bool is_control_or_white_space(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // controls, space, NEL, NBSP
  switch (c) {
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

Result<net::Url> validate_download_url(std::string_view text, std::string_view trusted_host) {
  const auto characters = utf8_code_points(text);
  if (!characters) return fail(std::string(kInvalidDownloadUrl));
  // The scan runs on every code point before parsing, so a space or control character at either
  // end fails the URL just as one in the middle does.
  for (char32_t c : *characters) {
    if (is_control_or_white_space(c)) return fail(std::string(kInvalidDownloadUrl));
  }
  auto url = net::parse_url(text);
  if (!url) return fail(std::string(kInvalidDownloadUrl));
  if (url->scheme != "https") return fail(std::string(kOnlyHttpsDownloads));
  if (!url->has_host() || url->host != trusted_host) return fail(std::string(kUntrustedDownloadHost));
  if (!url->username.empty() || !url->password.empty()) return fail(std::string(kInvalidDownloadUrl));
  if (url->fragment) return fail(std::string(kInvalidDownloadUrl));
  if (url->effective_port() != 443) return fail(std::string(kInvalidDownloadUrl));
  return url;
}

}  // namespace vk
