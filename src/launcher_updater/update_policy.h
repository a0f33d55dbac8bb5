#pragma once

// What makes the self-updater usable and which releases it accepts. Pure rules, no I/O.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "net/url.h"

namespace vk {

/// Whether the updater section of the compiled-in configuration allows self-updates: an object
/// with a well-formed "pubkey", "requireSignedVersion" exactly true, every "dangerous…" and
/// downgrade switch absent or false, and at least one endpoint, all passing the endpoint rule.
bool updater_configured(const Json& section);

/// The rule for release channel endpoints and installer download URLs: no control or white-space
/// character, an absolute "https" URL with a host, no user name, no password, no fragment.
/// Failure: a short reason (never shown to the player).
Result<net::Url> check_endpoint_url(std::string_view text);

/// A semantic version (MAJOR.MINOR.PATCH[-PRE][+BUILD]), ordered by its numbers, then its
/// pre-release (a release ranks above its pre-releases), then its build metadata as the last
/// tie-break (none ranks below any).
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  static std::optional<SemanticVersion> parse(std::string_view text);
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

/// One release as the updater service offers it.
struct UpdateRecord {
  std::string version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  ///< the minisign signature text of the installer
  std::uint32_t download_timeout_seconds = 0;
};

/// A release is acceptable when it is strictly newer than the running launcher, its download
/// URL passes the endpoint rule and its signature text is 1 to 16384 bytes long.
bool is_acceptable(std::string_view running_version, const UpdateRecord& update);

/// The first `limit` Unicode scalar values of UTF-8 text.
std::string cut_to_scalar_values(std::string_view text, std::size_t limit);

inline constexpr std::size_t kMaxNotesLength = 20000;
inline constexpr std::uint32_t kInstallerDownloadTimeoutSeconds = 1800;

}  // namespace vk
