#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vk {

/// Dev builds only: lets the HTTPS hosts reach local servers.
struct NetworkOverrides {
  std::vector<std::string> connect_to;  ///< curl connect-to entries "HOST:PORT:ADDR:PORT"
  std::optional<std::filesystem::path> extra_ca_file;  ///< trusted in addition to the system's CAs
};

/// Reads VARKHOLD_DEV_CONNECT_TO and VARKHOLD_DEV_CA_FILE in dev builds; empty in release builds.
NetworkOverrides network_overrides_from_environment();

}  // namespace vk
