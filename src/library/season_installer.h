#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/events.h"
#include "base/result.h"
#include "seasons/seasons.h"
#include "zip/zip_archive.h"

namespace vk {

/// The two absolute limits on what one archive may put on disk.
struct InstallLimits {
  std::uint64_t max_entries = 100000;
  /// Applied to the sum of the declared sizes and to the bytes actually written.
  std::uint64_t max_total_bytes = 21474836480;  // 20 GiB
};

/// What the entry check found in an archive's central directory.
struct ArchiveScan {
  std::uint64_t declared_total = 0;
  std::vector<std::uint64_t> file_sizes;  ///< the declared size of every file entry
};

/// The checks every archive passes before the installer writes anything: at most
/// `max_entries` entries, every header readable, the declared sizes summing to at most
/// `max_total_bytes`, every name a safe relative path, no symbolic link. Failures are the
/// installer's own texts ("The ZIP contains too many entries", "ZIP contains an unsafe path", …).
/// The Windows name rule is applied later, while extracting.
Result<ArchiveScan> scan_archive(const ZipArchive& archive, const InstallLimits& limits = {});

struct InstallRequest {
  std::filesystem::path archive;
  std::filesystem::path installation_root;  ///< absolute
  Season season;
  std::string expected_sha256;  ///< already checked to be 64 hexadecimal digits
  std::optional<std::string> operation_id;
};

/// Installs a downloaded season archive into installation root / season folder and reports
/// "game-install-progress" on `events` (failures to emit are ignored). The archive's digest is
/// verified and every entry is checked before anything is written; the files are extracted into
/// "<season folder>.installing" and that folder is renamed into place once the executable is
/// there. Either the season folder appears complete and the target path is answered, or the
/// installation folder is as it was (apart from creating the folder itself), with an existing
/// season or staging folder never touched. Blocking; runs on one thread.
Result<std::filesystem::path> install_season(const InstallRequest& request, EventSink& events,
                                             const InstallLimits& limits = {});

}  // namespace vk
