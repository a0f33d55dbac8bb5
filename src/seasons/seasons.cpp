/*
 * Holds the fixed season catalogue and builds paths from it: lookups go by season number, and
 * installation paths join the root with a season's folder name and executable.
 */
#include "seasons/seasons.h"

#include <array>

#include "platform/utf8_path.h"

namespace vk {

namespace {
// find_season returns the first entry with a matching number, so numbers must stay unique.
constexpr std::array<Season, 3> kCatalogue{{
    {1, "Season 1", "Varkhold_Chap_10_S1.exe", "varkhold-season-1.zip"},
    {2, "Season 2", "Varkhold_Season_2.exe", "varkhold-season-2.zip"},
    {3, "Season 3", "Varkhold.exe", "varkhold-test.zip"},
}};
}  // namespace

Result<Season> find_season(std::uint64_t number) {
  for (const Season& season : kCatalogue) {
    if (season.number == number) return season;
  }
  return fail(std::string(kSeasonNotSupported));
}

Result<std::filesystem::path> checked_installation_root(std::string_view installation_root) {
  const std::filesystem::path root = platform::path_from_utf8(installation_root);
  // Only absoluteness is checked; the folder need not exist.
  if (!root.is_absolute()) return fail(std::string(kInstallationRootNotAbsolute));
  return root;
}

std::filesystem::path season_folder(const std::filesystem::path& installation_root, const Season& season) {
  return installation_root / season.folder_name;
}

std::filesystem::path season_executable(const std::filesystem::path& installation_root, const Season& season) {
  return season_folder(installation_root, season) / season.executable;
}

}  // namespace vk
