#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/url.h"

namespace vk {

inline constexpr std::string_view kInvalidDownloadUrl = "Invalid download URL";
inline constexpr std::string_view kOnlyHttpsDownloads = "Only HTTPS downloads are allowed";
inline constexpr std::string_view kUntrustedDownloadHost = "Untrusted download host";

/// The rule every archive and update-file URL passes before anything is fetched: no control or
/// white-space character anywhere (nothing is trimmed), an absolute URL, scheme "https", host
/// exactly `trusted_host` after normalisation, no user name or password, no fragment, port 443.
/// The first failing check decides the message. The parsed URL is what the request must use.
Result<net::Url> validate_download_url(std::string_view text, std::string_view trusted_host);

/// The code points of UTF-8 text, or nullopt when it is not UTF-8.
std::optional<std::u32string> utf8_code_points(std::string_view text);

/// True for a control character (U+0000-U+001F, U+007F-U+009F) or any Unicode white space.
bool is_control_or_white_space(char32_t c);

}  // namespace vk
