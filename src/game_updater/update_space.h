#pragma once

#include <filesystem>
#include <span>

#include "game_updater/inspection.h"
#include "game_updater/manifest.h"
#include "base/result.h"

namespace vk {

class StagedContent;

/// Whether an update fits in its season's file system before anything is fetched: the content
/// the store lacks (`downloads`, one entry per content) plus the copy of every file the
/// transaction writes into the season (the store keeps its own copy, and a replaced file stays
/// as a backup until the update is complete). A store file of the right size counts as present;
/// its digest is checked when it is used. Failure: "Not enough free space in {folder}: {needed}
/// bytes needed, {available} bytes free", naming the season folder. A content already copied
/// ahead (`staged`) is on disk already for one of its files.
Result<void> require_update_space(const UpdatePlan& plan, const std::filesystem::path& cache_folder,
                                  std::span<const UpdateFile> downloads, const StagedContent* staged = nullptr);

}  // namespace vk
