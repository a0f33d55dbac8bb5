#pragma once

#include <filesystem>

#include "seasons/seasons.h"

namespace vk {

/// True when the season folder holds a well-formed unfinished update transaction; never fails
/// (every problem answers false) and creates nothing.
bool probe_pending_update(const std::filesystem::path& season_folder, const Season& season);

}  // namespace vk
