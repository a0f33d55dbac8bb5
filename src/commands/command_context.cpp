/*
 * Reads network overrides from the environment and resolves the per-user data folder from the
 * configured identifier. Without VARKHOLD_DEV_BUILD the overrides are always the defaults.
 */
#include "commands/command_context.h"

#include <cstdlib>
#include <string_view>

#include "platform/user_folders.h"

namespace vk {

NetworkOverrides network_overrides_from_environment() {
  NetworkOverrides overrides;
#ifdef VARKHOLD_DEV_BUILD
  if (const char* connect_to = std::getenv("VARKHOLD_DEV_CONNECT_TO")) {
    std::string_view rest(connect_to);
    // Splits on commas and skips empty entries; e.g. "a,,b," gives a and b.
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string_view entry = rest.substr(0, comma);
      if (!entry.empty()) overrides.connect_to.emplace_back(entry);
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
  }
  if (const char* ca_file = std::getenv("VARKHOLD_DEV_CA_FILE"); ca_file != nullptr && *ca_file != '\0') {
    overrides.extra_ca_file = std::filesystem::path(ca_file);
  }
  if (const char* wait = std::getenv("VARKHOLD_DEV_RECONNECT_WAIT_MS"); wait != nullptr && *wait != '\0') {
    char* end = nullptr;
    const long milliseconds = std::strtol(wait, &end, 10);
    // Only a whole decimal number from 0 to 60000 is used; "250ms" or "-5" leave the default.
    if (*end == '\0' && milliseconds >= 0 && milliseconds <= 60'000) {
      overrides.first_reconnect_wait = std::chrono::milliseconds(milliseconds);
    }
  }
#endif
  return overrides;
}

// A failure passes through as the platform's error text.
Result<std::filesystem::path> CommandContext::app_data_dir() const {
  return platform::app_data_dir(config.identity.identifier);
}

}  // namespace vk
