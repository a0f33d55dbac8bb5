#pragma once

// "launcher release": the release channel document that offers a launcher installer, signed so
// that the launcher's updater accepts it.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace vk::publish {

struct LauncherReleaseRequest {
  std::string version{};
  std::string platform_key{};  ///< "linux-x86_64", "windows-x86_64"
  std::filesystem::path installer{};
  std::string url{};  ///< where the installer will be downloaded from
  std::optional<std::string> notes{};
  std::string pub_date{};  ///< RFC 3339, UTC
  /// Either a secret key to sign with (and its password when it is encrypted)…
  std::optional<std::filesystem::path> secret_key{};
  std::optional<std::string> password{};
  /// …or a signature made elsewhere, checked against this public key file.
  std::optional<std::filesystem::path> signature{};
  std::optional<std::filesystem::path> public_key{};
  std::filesystem::path out{};
};

/// Writes the channel document for one platform:
///   {"version", "notes" (when given), "pub_date", "platforms": {key: {"url", "signature"}}}.
/// Before it is written, the document is read back the way the updater reads it and the release
/// is held to the updater's acceptance: a semantic version, a download URL that passes the
/// endpoint rule, a signature of 1 to 16384 bytes that verifies over the installer with the key
/// and carries the trusted comment "varkhold-launcher {version} {platform}". Either the document
/// is at `out`, or `out` is as it was. Answers the document's text.
Result<std::string> make_launcher_release(const LauncherReleaseRequest& request);

/// The current time as "2026-12-14T01:02:03Z".
std::string utc_now_rfc3339();

}  // namespace vk::publish
