#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vk::net {

/// What kind of host a URL carries, after host parsing.
enum class HostKind {
  none,    ///< no host at all ("mailto:x")
  empty,   ///< the empty host ("file:///x")
  domain,  ///< an ASCII domain, lower-cased and IDNA-processed
  ipv4,    ///< serialized as four decimal numbers
  ipv6,    ///< serialized in its shortest form, with brackets
  opaque,  ///< the host of a non-special URL, percent-encoded as written
};

/// An absolute URL, parsed and normalised by the WHATWG URL rules. Every text field is already
/// in its serialized (percent-encoded) form.
struct Url {
  std::string scheme;    ///< lower case, without the ":"
  std::string username;  ///< empty when none
  std::string password;  ///< empty when none
  HostKind host_kind = HostKind::none;
  std::string host;                    ///< serialized host ("" for none and empty)
  std::optional<std::uint16_t> port;   ///< absent when not given or equal to the scheme's default
  std::string path;                    ///< "/a/b" (or the opaque path of "mailto:x")
  std::optional<std::string> query;    ///< without the "?"; absent when there was no "?"
  std::optional<std::string> fragment; ///< without the "#"; absent when there was no "#"

  bool has_host() const { return host_kind != HostKind::none; }
  bool is_special() const;
  /// The port given, or the scheme's default port; absent for a scheme without one.
  std::optional<std::uint16_t> effective_port() const;
  /// The host and, when given, the port ("example.com:8443").
  std::string host_and_port() const;
  /// The whole URL as text.
  std::string href() const;
};

/// The default port of a special scheme (http 80, https 443, ws 80, wss 443, ftp 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

/// Parses an absolute URL (no base). Input must be valid UTF-8. Failure: a short English reason,
/// meant for logs and tests rather than players.
Result<Url> parse_url(std::string_view input);

/// The domain-to-ASCII step of host parsing (UTS #46, non-transitional, hyphen and DNS length
/// checks off, bidi and joiner checks on), then the forbidden-code-point check.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace vk::net
