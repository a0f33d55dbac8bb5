#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk::platform {

/// The player's home folder ($HOME).
Result<std::filesystem::path> home_dir();

/// The per-user data folder of an application identifier:
/// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset,
/// empty or relative.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace vk::platform
