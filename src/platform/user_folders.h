#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk::platform {

/// The player's home folder ($HOME; on Windows %USERPROFILE%, else the profile known folder).
Result<std::filesystem::path> home_dir();

/// The per-user data folder of an application identifier:
/// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset,
/// empty or relative. On Windows %LOCALAPPDATA%\<identifier> when that is absolute, else the
/// local application data known folder.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace vk::platform
