#pragma once

// "season archive": a season folder turned into the ZIP the launcher downloads and installs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "seasons/seasons.h"
#include "publish/progress_meter.h"

namespace vk::publish {

struct SeasonArchiveRequest {
  Season season{};
  std::filesystem::path folder{};  ///< the season folder: the executable at its top
  std::filesystem::path out{};     ///< the archive to write
  std::optional<std::string> url{};  ///< where the archive will be downloaded from, when known
  std::string storage_host{};        ///< the launcher's trusted storage host
  ProgressMeter::Style progress = ProgressMeter::Style::automatic;
};

struct SeasonArchive {
  std::string sha256;
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;
  /// What the download function hands out for it: "download_url" (when given), "sha256",
  /// "file_size_bytes", "platform".
  Json record;
};

/// Writes the archive: one entry per file and folder in name order, Unix modes kept, deflated
/// unless the content does not shrink (then stored), never a link. The folder is checked first
/// against the installer's rules (names, Windows names, entry count, total size, the executable
/// at the top), the written archive again through the installer's own scan. Either the archive
/// is at `out` and checked, or `out` is as it was. Failures name the file and the rule.
Result<SeasonArchive> make_season_archive(const SeasonArchiveRequest& request);

/// Checks a URL an archive or update file will be served from: the launcher's download-URL rule
/// for the storage host, and the path inside the storage bucket. Failure: the rule's text.
Result<void> check_storage_url(std::string_view url, std::string_view storage_host);

}  // namespace vk::publish
