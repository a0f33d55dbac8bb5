/*
 * Finds the home and per-user data folders from environment variables, taking a value only when it
 * is set, non-empty and absolute. The data folder is XDG_DATA_HOME/<identifier>, else
 * HOME/.local/share/<identifier>.
 */
#include "platform/user_folders.h"

#include <cstdlib>

namespace vk::platform {

namespace {
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // A relative value is ignored, so the result never depends on the current working folder.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}
}  // namespace

Result<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  return fail("Could not find the home folder: HOME is not set to an absolute path");
}

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / identifier;
  auto home = home_dir();
  // home_dir's own error text is replaced with one that names the data folder.
  if (!home) return fail("Could not find the application data folder: HOME is not set to an absolute path");
  return *home / ".local" / "share" / identifier;
}

}  // namespace vk::platform
