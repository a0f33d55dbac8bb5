#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vk {

/// Dev builds only: lets the HTTPS hosts reach local servers.
struct NetworkOverrides {
  std::vector<std::string> connect_to;  ///< curl connect-to entries "HOST:PORT:ADDR:PORT"
  std::optional<std::filesystem::path> extra_ca_file;  ///< trusted in addition to the system's CAs
  /// The first wait before reconnecting a broken transfer (later waits grow from it); tests
  /// shorten it so a reconnection does not take seconds.
  std::optional<std::chrono::milliseconds> first_reconnect_wait = std::nullopt;
};

/// Reads VARKHOLD_DEV_CONNECT_TO, VARKHOLD_DEV_CA_FILE and VARKHOLD_DEV_RECONNECT_WAIT_MS in dev builds; empty in release builds.
NetworkOverrides network_overrides_from_environment();

}  // namespace vk
