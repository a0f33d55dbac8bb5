#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk {

/// One entry of the fixed season catalogue.
struct Season {
  std::uint8_t number;
  std::string_view folder_name;  ///< folder inside the installation folder; also the display name
  std::string_view executable;   ///< the game executable inside the season folder
  std::string_view archive;      ///< the release archive's file name

  bool operator==(const Season&) const = default;
};

inline constexpr std::string_view kSeasonNotSupported = "This season is not supported yet";
inline constexpr std::string_view kInstallationRootNotAbsolute =
    "Installation folder must be an absolute path";

/// The catalogue entry of a season number, or "This season is not supported yet".
Result<Season> find_season(std::uint64_t number);

/// The installation folder itself, refused unless absolute.
Result<std::filesystem::path> checked_installation_root(std::string_view installation_root);

/// installation root / season folder name.
std::filesystem::path season_folder(const std::filesystem::path& installation_root, const Season& season);

/// installation root / season folder name / executable.
std::filesystem::path season_executable(const std::filesystem::path& installation_root, const Season& season);

/// The platform word of every season on this build; update manifests, receipts and journals
/// must carry exactly this word.
#ifdef _WIN32
inline constexpr std::string_view kSeasonPlatformWord = "windows";
#else
inline constexpr std::string_view kSeasonPlatformWord = "linux";
#endif

/// The update engine's workspace folder name inside a season folder.
inline constexpr std::string_view kUpdateWorkspaceName = ".vk-game-update";

}  // namespace vk
