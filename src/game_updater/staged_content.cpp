/*
 * Copies new content from the season's store into the workspace on background threads while
 * planning goes on, then hands each verified copy to the transaction by digest. start chooses
 * which contents to copy and launches the workers. finish joins them and drops copies whose digest
 * did not match. take, holds and paths then read the copies that are left, and the destructor
 * deletes any the transaction did not take. The workers write each Copy's verified flag until they
 * are joined, which is why take is used only after finish.
 */
#include "game_updater/staged_content.h"

#include <algorithm>
#include <set>

#include "game_updater/case_fold.h"
#include "game_updater/durable_steps.h"
#include "game_updater/records.h"
#include "game_updater/workspace.h"
#include "platform/fs.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

// The folder's own entry is looked at, not followed, so a link that carries the workspace's or
// store's name does not count as a real folder.
bool is_real_folder(const std::filesystem::path& folder) {
  return platform::look_up(folder, platform::Links::dont_follow) == platform::FileKind::directory;
}

}  // namespace

void StagedContent::start(const std::filesystem::path& season_folder, std::span<const UpdateFile> files,
                          KnownDigests& digests) {
  const auto workspace = workspace_path(season_folder);
  const auto cache = workspace / kCacheFolderName;
  if (!is_real_folder(workspace) || !is_real_folder(cache)) return;
  // Anything other than a confirmed missing journal stops staging. That includes a lookup that
  // fails, not only a journal that is present.
  if (platform::look_up(workspace / kJournalFileName, platform::Links::dont_follow) != platform::FileKind::missing) {
    return;
  }
  std::set<std::string> seen;
  for (const UpdateFile& file : files) {
    std::string sha256 = ascii_lower(file.sha256);
    // Digests are lower-cased before de-duplication, so two entries with the same content in
    // different letter case share one copy.
    if (!seen.insert(sha256).second) continue;
    auto store_file = cache / sha256;
    // A store file of any other size, such as a partial download, is not copied ahead. The
    // transaction copies it itself later.
    if (platform::regular_file_size(store_file) != file.bytes) continue;
    auto staged = workspace / (std::string(kInstallingFileName) + "." + sha256);
    m_copies.push_back({std::move(store_file), std::move(staged), std::move(sha256), file.bytes});
  }
  // Largest first, so that big files do not end up queued behind each other on one thread.
  std::ranges::stable_sort(m_copies, [](const Copy& a, const Copy& b) { return a.bytes > b.bytes; });

  auto copy_some = [this, &digests] {
    // Each worker claims indices from the atomic counter, so every copy is done by exactly one
    // thread. After each copy, i = m_next++ takes the next unclaimed index until the list runs
    // out.
    for (std::size_t i = m_next++; i < m_copies.size(); i = m_next++) {
      Copy& copy = m_copies[i];
      // A copy left by an interrupted attempt is made again: only bytes hashed now count.
      if (platform::remove_entry(copy.staged, platform::LinkCheck::last_component) != 0) continue;
      const auto digest = digests.read_and_remember(copy.store_file, [&copy](platform::LinkFreeFile& source) {
        return copy_and_hash_from(source, copy.staged, 0600, "cannot prepare game file");
      });
      // A source that cannot be read gives no digest and leaves verified false. A readable source
      // with the wrong digest also has its staged copy deleted on the next line.
      copy.verified = digest && *digest == copy.sha256;
      if (digest && !copy.verified) (void)platform::remove_entry(copy.staged, platform::LinkCheck::last_component);
    }
  };
  // At most copies_at_once() threads are started, and none when no content qualified.
  for (std::size_t i = 0; i < std::min<std::size_t>(copies_at_once(), m_copies.size()); ++i) {
    m_workers.emplace_back(copy_some);
  }
}

void StagedContent::finish() {
  m_workers.clear();  // joins
  // Unverified copies leave the list here, so take, holds, paths and the destructor no longer see
  // them.
  std::erase_if(m_copies, [](const Copy& copy) { return !copy.verified; });
}

std::optional<std::filesystem::path> StagedContent::take(std::string_view sha256) {
  const std::string wanted = ascii_lower(sha256);
  for (auto it = m_copies.begin(); it != m_copies.end(); ++it) {
    if (it->sha256 != wanted) continue;
    auto staged = std::move(it->staged);
    // Erasing the entry means each copy is handed out once: a second take of the same digest
    // returns nullopt.
    m_copies.erase(it);
    return staged;
  }
  return std::nullopt;
}

bool StagedContent::holds(std::string_view sha256) const {
  const std::string wanted = ascii_lower(sha256);
  return std::ranges::any_of(m_copies, [&wanted](const Copy& copy) { return copy.sha256 == wanted; });
}

std::vector<std::filesystem::path> StagedContent::paths() const {
  std::vector<std::filesystem::path> staged;
  for (const Copy& copy : m_copies) staged.push_back(copy.staged);
  return staged;
}

StagedContent::~StagedContent() {
  finish();
  // finish runs first so no worker is still writing. Then every verified copy the transaction did
  // not take is deleted.
  for (const Copy& copy : m_copies) (void)platform::remove_entry(copy.staged, platform::LinkCheck::last_component);
}

}  // namespace vk
