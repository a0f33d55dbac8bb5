#pragma once

// New content copied out of the season's store ahead of the transaction, while the planning
// hashes the installed files. The copy is hashed as it is written, so one pass both checks the
// store file (its digest is remembered as if hashed, for the store checks that follow) and
// makes the staged copy the transaction would otherwise make later; the disk writes it while
// the processors still hash. Copies live in the workspace as "installing.<sha256>", private to
// the launcher like every staged copy; the transaction renames them to its entries' names, and
// whatever it does not take is deleted when this object goes.

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "game_updater/known_digests.h"
#include "game_updater/manifest.h"

namespace vk {

class StagedContent {
 public:
  StagedContent() = default;
  ~StagedContent();
  StagedContent(const StagedContent&) = delete;
  StagedContent& operator=(const StagedContent&) = delete;

  /// Starts copying, a few at a time, each content of `files` whose store file has the entry's
  /// size. Nothing is staged when the workspace or its store is not a real folder, or while a
  /// journal waits for recovery (which clears staged copies).
  void start(const std::filesystem::path& season_folder, std::span<const UpdateFile> files, KnownDigests& digests);

  /// Waits for the copies; from then on only those that gave their content's digest count.
  void finish();

  /// The staged copy of a content (its digest in any case) for the caller to rename; each copy
  /// is handed out once. Only after finish().
  std::optional<std::filesystem::path> take(std::string_view sha256);

  /// Whether a copy of a content (its digest in any case) is staged and not yet taken.
  bool holds(std::string_view sha256) const;

  /// The copies not yet taken (remove_staged_files keeps them).
  std::vector<std::filesystem::path> paths() const;

 private:
  struct Copy {
    std::filesystem::path store_file;
    std::filesystem::path staged;
    std::string sha256;  ///< lower case
    std::uint64_t bytes = 0;
    bool verified = false;
  };

  std::vector<Copy> m_copies;
  std::atomic<std::size_t> m_next{0};  ///< the next copy a worker takes
  std::vector<std::jthread> m_workers;
};

}  // namespace vk
