#pragma once

// The journalled replacement of a season's files. Every file the transaction touches is listed
// in the journal before it is touched; every file it replaces or deletes is moved aside as a
// numbered backup until the new receipt is written and the journal marked committed; only
// then are the backups and the journal removed. A failure or a crash at any step leaves a
// season that recovery turns back into the old build or finishes into the new one.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

#include "game_updater/hash_ahead.h"
#include "game_updater/manifest.h"
#include "game_updater/inspection.h"
#include "game_updater/records.h"
#include "base/result.h"
#include "seasons/seasons.h"

namespace vk {

class StagedContent;

/// Replaces the season's files as the plan says, from verified content in the store. Either the
/// season holds the new build with the new receipt and no journal; or it holds the old build
/// with the old receipt (the failure of the step that failed is reported, or the failure of
/// finish_transaction once committed); or, when even the immediate roll-back failed,
/// "GAME_UPDATE_RECOVERY_REQUIRED" and the journal stays for the next attempt. `hasher` gives
/// the digests checked before the journal is written (one that remembers the planning's work
/// spares hashing the same bytes again); apply_journal hashes again what it moves aside. Once
/// committed and finished, the content store keeps only the manifest's content.
/// Copies of new content made ahead (`staged`) are used instead of copying it again.
Result<void> install_transaction(const UpdatePlan& plan, const GameUpdateManifest& manifest, const Season& season,
                                 const FileHasher& hasher = hash_file_without_links, StagedContent* staged = nullptr);

/// Carries out a written journal (every old file hashed again and, when it still holds the
/// journal's old content, moved aside; every new content staged and verified as it is copied,
/// flushed, renamed into place), then checks the season executable and writes the new receipt;
/// committing the journal is the caller's. A failure stops at once; the journal then describes
/// every file's state and roll_back undoes the work.
Result<void> apply_journal(const std::filesystem::path& season_folder, const std::filesystem::path& workspace,
                           const Journal& journal, const Season& season, StagedContent* staged = nullptr,
                           HashAhead* rehash = nullptr);

/// Starts hashing again, on a few threads, every file a journal replaces or deletes, for
/// apply_journal's check before it moves each aside (it makes its own when given none).
std::unique_ptr<HashAhead> rehash_targets(const std::filesystem::path& season_folder, const Journal& journal);

/// Deletes the staging copies a transaction leaves in the workspace until it renames them into
/// place ("installing", "installing.<entry>" and copies made ahead, "installing.<sha256>"),
/// except those named in `keep`.
Result<void> remove_staged_files(const std::filesystem::path& workspace,
                                 std::span<const std::filesystem::path> keep = {});

/// Deletes the backups of a committed transaction of `entries` entries, then the journal.
Result<void> finish_transaction(const std::filesystem::path& workspace, std::size_t entries);

}  // namespace vk
