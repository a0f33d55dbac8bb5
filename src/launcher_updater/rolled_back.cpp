/*
 * Reads the first line of the rolled-back memory file to say whether the offered version is the
 * one that failed to start, and deletes the file once it can no longer match.
 */
#include "launcher_updater/rolled_back.h"

#include <fstream>
#include <string>

#include "launcher_updater/update_policy.h"

namespace vk {

bool did_not_start_last_time(const std::filesystem::path& app_data_dir, std::string_view running_version,
                             std::string_view offered_version) {
  const auto file = app_data_dir / kRolledBackFileName;
  std::ifstream in(file);
  std::string remembered;
  if (!in || !std::getline(in, remembered)) return false;
  in.close();
  // This is an exact text match, checked before parsing, so "1.2.0+b" does not match a memory of
  // "1.2.0".
  if (remembered == offered_version) return true;
  const auto memory = SemanticVersion::parse(remembered);
  const auto running = SemanticVersion::parse(running_version);
  const auto offered = SemanticVersion::parse(offered_version);
  // Unreadable text, or a version left behind: nothing to remember any more.
  if (!memory || (running && *running >= *memory) || (offered && *offered > *memory)) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return false;
}

}  // namespace vk
