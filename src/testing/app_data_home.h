#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/utf8_path.h"

namespace vk::testing {

/// Points this process's per-user application data at `folder`, as the launcher finds it (see
/// platform::app_data_dir): the launcher's own data then lives in `folder`/<identifier>.
inline void use_app_data_home(const std::filesystem::path& folder) {
#ifdef _WIN32
  ::_wputenv_s(L"LOCALAPPDATA", folder.c_str());
#else
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
#endif
}

/// The environment that points a launcher program a test starts at these folders for its
/// application data (`data_home`/<identifier>) and its home folder.
inline std::map<std::string, std::string> user_folders_environment(const std::filesystem::path& data_home,
                                                                    const std::filesystem::path& home) {
#ifdef _WIN32
  return {{"LOCALAPPDATA", platform::utf8_of(data_home)}, {"USERPROFILE", platform::utf8_of(home)}};
#else
  return {{"XDG_DATA_HOME", data_home.string()}, {"HOME", home.string()}};
#endif
}

}  // namespace vk::testing
