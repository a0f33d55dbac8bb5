#pragma once

// Turning a season with an unfinished transaction back into a consistent one: an uncommitted
// journal is undone from its backups, last entry first; a committed one is finished. Both first
// prove that every file is in a state the journal explains and stop, changing nothing further,
// at the first file they cannot explain.

#include <filesystem>

#include "game_updater/records.h"
#include "base/result.h"
#include "seasons/seasons.h"

namespace vk {

/// Loads the workspace's journal for the season and rolls it back or forward. Either the
/// journal is gone and the season is consistent, or a failure names the first thing the
/// journal could not explain and the journal stays.
Result<void> recover_pending_transaction(const std::filesystem::path& season_folder,
                                         const std::filesystem::path& workspace, const Season& season);

/// Undoes the journal's entries from the last to the first, restores the previous receipt and
/// deletes the journal. A failure stops at once: entries already undone stay undone, the rest
/// and the journal stay as they are, and a later call resumes.
Result<void> roll_back(const std::filesystem::path& season_folder, const std::filesystem::path& workspace,
                       const Journal& journal);

}  // namespace vk
