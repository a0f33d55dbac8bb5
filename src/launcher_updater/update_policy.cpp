/*
 * Holds the update policy checks: when an updater section is strict enough to enable updates,
 * which endpoint URLs are accepted, semantic version parsing and ordering, whether an offered
 * update may be taken, and cutting text to a count of Unicode scalar values.
 * SemanticVersion::parse feeds operator<=>, which is_acceptable here and the release channel's
 * fetch use to require a strictly newer release. check_endpoint_url is shared by configuration
 * checks and by downloads.
 */
#include "launcher_updater/update_policy.h"

#include <algorithm>
#include <array>

#include "net/download_url.h"

namespace vk {

namespace {

// These length bounds apply only to the configured key text; the key is not decoded here.
constexpr std::size_t kMinPublicKeyLength = 32;
constexpr std::size_t kMaxPublicKeyLength = 8192;
constexpr std::size_t kMaxSignatureLength = 16384;

// Every spelling of the switches that would weaken transport or signature checks, or let an
// older release replace a newer one. Any of them set to anything but false disables updates.
constexpr std::array<std::string_view, 8> kMustBeOffKeys = {
    "dangerousInsecureTransportProtocol",   "dangerousAcceptInvalidCerts",
    "dangerousAcceptInvalidHostnames",      "allowDowngrades",
    "dangerous-insecure-transport-protocol", "dangerous-accept-invalid-certs",
    "dangerous-accept-invalid-hostnames",   "allow-downgrades",
};

// Only the character set is checked. The '=' sign is accepted at any position.
bool is_base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

bool well_formed_public_key(const Json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() >= kMinPublicKeyLength && text.size() <= kMaxPublicKeyLength &&
         std::ranges::all_of(text, is_base64_character);
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // Leading zeros are refused, but "0" alone is accepted. The guard keeps value * 10 + digit
  // within UINT64_MAX, so "18446744073709551616" is refused rather than wrapping.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Always returns at least one part. Empty text gives one empty part, and "1..2" gives "1", "",
// "2". Such empty parts later fail is_identifier.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

/// Numeric identifiers rank below alphanumeric ones and compare by value; alphanumeric ones
/// compare as ASCII text. Build identifiers may carry leading zeros, so value ties fall back to
/// the text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a_numeric) {
    const auto strip = [](std::string_view s) {
      const auto first = s.find_first_not_of('0');
      return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    const auto sa = strip(a);
    const auto sb = strip(b);
    if (auto c = sa.size() <=> sb.size(); c != 0) return c;
    if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
  }
  return a.compare(b) <=> 0;
}

// When one list is a prefix of the other, the shorter ranks lower, so "alpha" < "alpha.1".
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

}  // namespace

// Control and white-space characters are refused before parsing, so parse_url never sees them. A
// query string is allowed.
Result<net::Url> check_endpoint_url(std::string_view text) {
  const auto characters = utf8_code_points(text);
  if (!characters) return fail("not UTF-8");
  if (std::ranges::any_of(*characters, is_control_or_white_space)) return fail("control or white-space character");
  auto url = net::parse_url(text);
  if (!url) return fail(std::move(url).error());
  if (url->scheme != "https") return fail("not https");
  if (!url->has_host()) return fail("no host");
  if (!url->username.empty() || !url->password.empty()) return fail("credentials in the URL");
  if (url->fragment) return fail("fragment in the URL");
  return url;
}

// "requireSignedVersion" must be exactly JSON true, and each must-be-off key must be absent or
// exactly false, so the string "false" disables updates. Every endpoint must pass, and the list
// must not be empty.
bool updater_configured(const Json& section) {
  if (!section.is_object()) return false;
  const auto pubkey = section.find("pubkey");
  if (pubkey == section.end() || !well_formed_public_key(*pubkey)) return false;
  const auto signed_only = section.find("requireSignedVersion");
  if (signed_only == section.end() || *signed_only != Json(true)) return false;
  for (std::string_view key : kMustBeOffKeys) {
    const auto it = section.find(key);
    if (it != section.end() && *it != Json(false)) return false;
  }
  const auto endpoints = section.find("endpoints");
  if (endpoints == section.end() || !endpoints->is_array() || endpoints->empty()) return false;
  return std::ranges::all_of(*endpoints, [](const Json& endpoint) {
    return endpoint.is_string() && check_endpoint_url(endpoint.get_ref<const std::string&>()).has_value();
  });
}

// Build metadata is split off first, so a '-' inside it is not read as a pre-release. For example,
// "1.2.3-rc.1+b-7" gives build ["b-7"], pre-release ["rc", "1"] and numbers 1, 2, 3. Numeric build
// identifiers may keep leading zeros; numeric pre-release ones may not.
std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = split(text.substr(plus + 1), '.');
    if (!std::ranges::all_of(version.build, is_identifier)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = split(text.substr(dash + 1), '.');
    for (const auto& identifier : version.pre_release) {
      if (!is_identifier(identifier)) return std::nullopt;
      if (is_digits(identifier) && identifier.size() > 1 && identifier[0] == '0') return std::nullopt;
    }
    text = text.substr(0, dash);
  }
  const auto numbers = split(text, '.');
  if (numbers.size() != 3) return std::nullopt;
  const auto major = parse_number(numbers[0]);
  const auto minor = parse_number(numbers[1]);
  const auto patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above every pre-release of the same numbers.
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifiers(pre_release, other.pre_release); c != 0) return c;
  // Build metadata also decides order, so 1.0.0 < 1.0.0+1 < 1.0.0+2, and an offer that differs
  // only in build can count as newer.
  return compare_identifiers(build, other.build);
}

// Unlike the release channel's fetch, both versions must parse here. The signature must be
// non-empty and at most 16384 characters.
bool is_acceptable(std::string_view running_version, const UpdateRecord& update) {
  const auto running = SemanticVersion::parse(running_version);
  const auto offered = SemanticVersion::parse(update.version);
  if (!running || !offered || !(*offered > *running)) return false;
  if (!check_endpoint_url(update.download_url)) return false;
  return !update.signature.empty() && update.signature.size() <= kMaxSignatureLength;
}

// Counts lead bytes and cuts just before lead byte number limit + 1. For example, "aé b" with
// limit 2 gives "aé". A limit of 0 gives empty text. Well-formed UTF-8 is never split inside a
// sequence.
std::string cut_to_scalar_values(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each scalar value starts with a byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == limit) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

}  // namespace vk
