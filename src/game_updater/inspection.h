#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_updater/manifest.h"
#include "base/json.h"
#include "base/result.h"
#include "game_updater/targets.h"
#include "seasons/seasons.h"

namespace vk {

/// Base files up to this size are hashed by an inspection; larger ones only have their size
/// compared, unless the plan asks for full hashing.
inline constexpr std::uint64_t kInspectionHashLimit = 33554432;

enum class Hashing {
  full,           ///< every base file is hashed (the plan an update executes)
  small_files,    ///< base files over kInspectionHashLimit are judged by size (inspection)
};

/// The comparison of a manifest with the disk.
struct UpdatePlan {
  std::filesystem::path season_folder;      ///< canonical; all later file work happens below it
  std::vector<UpdateFile> files_to_download;  ///< manifest order
  std::vector<FileIdentity> files_to_remove;  ///< manifest order
  std::optional<std::string> installed_revision;
  std::uint64_t changed_files = 0;
  std::uint64_t download_bytes = 0;  ///< each distinct SHA-256 counted once
  bool available = false;
};

/// The canonical season folder below an absolute installation folder. Without an update
/// journal the season executable must be there as a regular file reached without links.
/// Failures ("Game update blocked: " and): "installation folder must be absolute",
/// "installation folder is missing", "season is not installed", "unsafe season directory",
/// resolve_target's reasons.
Result<std::filesystem::path> resolve_season_folder(std::string_view installation_folder, const Season& season);

/// Validates the manifest, finds the season folder and compares every listed file with the
/// disk, in manifest order; independent files are hashed ahead in parallel, but every verdict
/// and failure is the one the file-by-file comparison gives. Failures: validate_manifest's,
/// resolve_season_folder's, "GAME_UPDATE_RECOVERY_REQUIRED" while a journal waits, the target
/// routines', "installed game does not match the supported base", "cannot inspect base
/// identity", "obsolete file was modified; it has not been deleted", read_receipt's, and
/// "installed version belongs to a different game". `hasher` computes each digest
/// (hash_file_without_links when empty).
Result<UpdatePlan> plan_update(std::string_view installation_folder, const Season& season,
                               const GameUpdateManifest& manifest, Hashing hashing, std::string_view trusted_host,
                               const FileHasher& hasher = {});

/// What inspect_game_update answers.
struct UpdateInspection {
  std::string revision;
  std::optional<std::string> installed_revision;
  bool available = false;
  std::uint64_t changed_files = 0;
  std::uint64_t download_bytes = 0;
  bool requires_new_game = false;
};

Json inspection_to_json(const UpdateInspection& inspection);

/// The inspection of a manifest against a season (the work of inspect_game_update after its
/// gate hold): a pending journal answers at once without looking at game files; otherwise a
/// plan with small-file hashing.
Result<UpdateInspection> inspect_update(std::string_view installation_folder, const Season& season,
                                        const GameUpdateManifest& manifest, std::string_view trusted_host);

}  // namespace vk
