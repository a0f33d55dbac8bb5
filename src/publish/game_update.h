#pragma once

// "game update": the manifest that takes an installed season from one exact build to the next,
// and the content files it downloads, named by their SHA-256.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "game_updater/manifest.h"
#include "seasons/seasons.h"
#include "publish/progress_meter.h"

namespace vk::publish {

struct GameUpdateRequest {
  Season season{};
  std::filesystem::path previous{};  ///< the build players have
  std::filesystem::path next{};      ///< the build they should have afterwards
  std::string revision{};
  bool requires_new_game = false;
  /// The storage URL the upload folder is served at, ending in "/"; each file's URL is this
  /// followed by its SHA-256.
  std::string url_base{};
  std::string storage_host{};
  std::filesystem::path manifest_out{};
  std::filesystem::path upload_folder{};
  ProgressMeter::Style progress = ProgressMeter::Style::automatic;
};

/// A path the update leaves alone although it differs between the builds, and why.
struct LeftOut {
  std::string path;
  std::string reason;
};

struct GameUpdate {
  GameUpdateManifest manifest;
  std::vector<LeftOut> left_out;
  std::uint64_t upload_files = 0;
  std::uint64_t upload_bytes = 0;
};

/// Compares the two builds and writes the manifest and the upload folder. Files to write are
/// those that are new, changed, or changed between executable and not; each carries `mode`
/// 493 (executable) or 420. Removed files are those of the previous build that the next one
/// lacks. Base identities: the season executable and the largest files of the previous build
/// that the update keeps, 32 at most. Protected paths (saves, persistent data, credentials,
/// device names and the rest of the launcher's path rule) and sealed cache files never enter the
/// manifest; they are listed in `left_out` with the reason. The manifest passes the launcher's
/// own validation before anything is written; each upload file is checked against its digest
/// while it is copied. Either the manifest is at `manifest_out` with every upload file beside
/// it, or no file this run made is left (content files already in the folder stay).
Result<GameUpdate> make_game_update(const GameUpdateRequest& request);

}  // namespace vk::publish
