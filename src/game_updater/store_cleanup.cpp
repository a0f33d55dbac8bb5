#include "game_updater/store_cleanup.h"

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "game_updater/case_fold.h"
#include "game_updater/durable_steps.h"
#include "platform/utf8_path.h"

namespace vk {

void remove_unneeded_store_files(const std::filesystem::path& cache_folder, const GameUpdateManifest& manifest) {
  std::set<std::string> needed;
  for (const UpdateFile& file : manifest.files) needed.insert(ascii_lower(file.sha256));
  std::vector<std::filesystem::path> unneeded;
  std::error_code error;
  for (std::filesystem::directory_iterator it(cache_folder, error), end; !error && it != end; it.increment(error)) {
    if (!needed.contains(platform::utf8_of(it->path().filename()))) unneeded.push_back(it->path());
  }
  // A removal is not flushed: one a crash undoes leaves a file the next clean-up removes again.
  for (const auto& file : unneeded) (void)remove_file(file, "store.remove", "cannot clean update cache");
}

}  // namespace vk
