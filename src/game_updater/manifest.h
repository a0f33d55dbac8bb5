#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "seasons/seasons.h"

namespace vk {

/// Limits every manifest is held to.
struct ManifestLimits {
  static constexpr std::size_t max_entries = 100000;      ///< files plus removedFiles
  static constexpr std::size_t max_identities = 32;
  static constexpr std::uint64_t max_total_bytes = 21474836480ULL;  ///< 20 GiB of files
  static constexpr std::size_t max_revision_bytes = 128;
};

/// Every update file is fetched from the storage host below this bucket path.
inline constexpr std::string_view kStorageBucketPrefix = "/varkhold-downloads/";

/// One file of an exact build: where it is, its size and its SHA-256 (either letter case).
struct FileIdentity {
  std::string path;
  std::uint64_t bytes = 0;
  std::string sha256;
};

/// A file the update creates or replaces, and where its content comes from.
struct UpdateFile {
  std::string path;
  std::uint64_t bytes = 0;
  std::string sha256;
  std::string url;
  std::optional<std::uint32_t> mode;  ///< Unix permission bits, when given
};

/// What an update applies to, what it writes and deletes, and the revision it leaves.
struct GameUpdateManifest {
  std::uint8_t schema_version = 0;
  std::uint8_t season = 0;
  std::string platform;
  std::string revision;
  bool requires_new_game = false;
  std::vector<FileIdentity> identities;
  std::vector<UpdateFile> files;
  std::vector<FileIdentity> removed_files;
};

/// Strict decoding of the manifest as the page sends it: unknown keys, missing required keys,
/// wrong types, fractions, negative and out-of-range integers are refused; `removedFiles` may be
/// left out and `mode` may be absent or null. Failure: what was wrong, e.g. "key
/// `files[2].sha256`: expected a string", for the bridge's argument error.
Result<GameUpdateManifest> decode_manifest(const Json& value);

/// The manifest as JSON with its own key order (`removedFiles` always written).
Json manifest_to_json(const GameUpdateManifest& manifest);

/// Whether a revision name is 1 to 128 bytes of ASCII letters, digits, "-", "." and "_".
bool is_valid_revision(std::string_view revision);

/// The checks every manifest passes before the engine looks at the disk; pure, so the same
/// manifest and season always give the same verdict. `trusted_host` is the storage host every
/// file URL must name. Failures are "Game update blocked: {reason}", or the shared download
/// rules' own sentences ("Invalid expected SHA-256", "Only HTTPS downloads are allowed", …).
Result<void> validate_manifest(const GameUpdateManifest& manifest, const Season& season, std::string_view trusted_host);

}  // namespace vk
