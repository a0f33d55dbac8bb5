#pragma once

#include <filesystem>
#include <string_view>

#include "seasons/seasons.h"

namespace vk {

/// The launcher's own folder for published season archives, inside the application data folder.
inline std::filesystem::path downloads_folder(const std::filesystem::path& app_data_dir) {
  return app_data_dir / "downloads";
}

/// Where a season's archive is published once downloaded and verified.
inline std::filesystem::path downloaded_archive(const std::filesystem::path& app_data_dir, const Season& season) {
  return downloads_folder(app_data_dir) / season.archive;
}

}  // namespace vk
