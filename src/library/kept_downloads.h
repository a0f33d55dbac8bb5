#pragma once

// Season archive bytes kept between attempts. A download that fails, is paused or is stopped
// by the end of the launcher keeps what it received, so that the next download of the same
// archive asks only for the rest. Kept bytes are keyed by season and expected SHA-256, never by
// URL (pre-signed addresses change with every request), and live in their own folder beside
// the downloads folder so that the archive and "<archive>.part" names keep their meaning:
//
//   kept-downloads/season-2-<sha256>.bytes   the bytes, moved out of "<archive>.part"
//   kept-downloads/season-2-<sha256>.json    their record: length, total, validator, time
//
// While a download runs, the record is already there with no length: it names the digest and
// validator of the bytes in "<archive>.part", so a launcher that is killed mid-download finds
// them again on the next call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/resumable_body.h"

namespace vk {

inline constexpr std::int64_t kKeptDownloadLifetimeSeconds = 14 * 24 * 60 * 60;

class KeptDownloads {
 public:
  /// The folder inside the application data folder.
  static std::filesystem::path folder_in(const std::filesystem::path& app_data_dir);

  KeptDownloads(std::filesystem::path folder, int season, std::string_view sha256);

  /// Removes kept downloads older than 14 days, and this season's kept downloads of another
  /// digest (a newer archive replaced them). Best effort: what cannot be removed stays.
  void sweep(std::int64_t now) const;

  struct Kept {
    ResumeRecord record;
    std::uint64_t length;  ///< the bytes now in the partial file
  };

  /// Puts the bytes kept for this archive into `partial` (moved from the folder, or left in
  /// place by a killed launcher) when their record is sound: the bytes exist as a regular file
  /// whose size is the recorded length and within the total. Anything unsound is removed.
  std::optional<Kept> take(const std::filesystem::path& partial) const;

  /// Notes that `partial` now receives bytes for this archive with this validator.
  Result<void> note_in_progress(const ResumeRecord& record) const;

  /// Moves `partial` (flushed, `length` bytes) into the folder with its record. Failure leaves
  /// the partial file where it was for the caller to delete.
  Result<void> keep(const std::filesystem::path& partial, ResumeRecord record) const;

  /// Removes the bytes and the record of this archive (missing ones count as removed).
  void forget() const;

  std::filesystem::path bytes_path() const;
  std::filesystem::path record_path() const;

 private:
  std::filesystem::path m_folder;
  int m_season;
  std::string m_sha256;  ///< lower case
};

/// How much of a season's newest kept download there is, for the page: the digest it is for,
/// the bytes kept and the archive's length (when known).
struct KeptSummary {
  std::string sha256;
  std::uint64_t kept_bytes;
  std::optional<std::uint64_t> total_bytes;
};
std::optional<KeptSummary> kept_download_of(const std::filesystem::path& app_data_dir, int season,
                                            const std::filesystem::path& partial);

}  // namespace vk
