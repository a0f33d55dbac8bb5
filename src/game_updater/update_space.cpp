/*
 * Checks, before anything is fetched, whether an update fits on the file system that holds its
 * season folder. It counts what the store still lacks, less any bytes an earlier attempt kept, and
 * one copy of each file the plan writes into the season. A content already copied ahead is counted
 * once fewer. The sizes and the file system's block size go to platform::space_for_files, and the
 * total is compared with the free space.
 */
#include "game_updater/update_space.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game_updater/case_fold.h"
#include "game_updater/download_to_store.h"
#include "game_updater/staged_content.h"
#include "game_updater/targets.h"
#include "platform/free_space.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

bool in_store(const std::filesystem::path& cache_folder, const UpdateFile& file) {
  // The store names files by lower-case digest, so the digest is folded before lookup; a missing
  // store file is allowed and counts as absent.
  const auto store_file = resolve_target(cache_folder, ascii_lower(file.sha256), Missing::allowed);
  if (!store_file) return false;
  // Only the size is compared here, so a store file of the right length counts as present even if
  // its bytes are wrong.
  return platform::regular_file_size(*store_file) == file.bytes;
}

}  // namespace

Result<void> require_update_space(const UpdatePlan& plan, const std::filesystem::path& cache_folder,
                                  std::span<const UpdateFile> downloads, const StagedContent* staged) {
  const auto space = platform::free_space_for(plan.season_folder);
  // When free space cannot be found out, no check is made and the update goes ahead.
  if (!space) return {};
  std::vector<std::uint64_t> sizes;
  // The min keeps the subtraction from wrapping: a 100-byte file with 40 bytes kept counts 60, and
  // with 150 kept it counts 0.
  for (const UpdateFile& file : downloads) {
    // Bytes an earlier attempt kept are already on disk and only move into the store.
    if (!in_store(cache_folder, file)) sizes.push_back(file.bytes - std::min(file.bytes, kept_update_bytes(cache_folder, file.sha256)));
  }
  std::set<std::string> counted_ahead;
  for (const UpdateFile& file : plan.files_to_download) {
    // Only the first file of each staged content is skipped: two files sharing one staged digest
    // count one copy, not zero.
    const bool ahead = staged && staged->holds(file.sha256) && counted_ahead.insert(ascii_lower(file.sha256)).second;
    if (!ahead) sizes.push_back(file.bytes);
  }
  return platform::require_free_space(*space, platform::space_for_files(sizes, space->block_size));
}

}  // namespace vk
