#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "commands/events.h"
#include "base/json.h"
#include "base/result.h"
#include "base/worker_pool.h"
#include "net/network_overrides.h"
#include "platform/process.h"

namespace vk {

struct AppState;
class DesktopServices;
class SettingsStores;

/// Where a command's answer goes; called exactly once, from any thread.
using Reply = std::function<void(Result<Json>)>;

/// Everything a command handler may use besides its arguments.
struct CommandContext {
  const Config& config;
  AppState& state;
  Runtime& runtime;
  EventSink& events;
  DesktopServices& desktop;
  SettingsStores& stores;
  NetworkOverrides network;
  /// Where a started game's standard streams lead: the window program's own, or nowhere when
  /// this program's streams carry the bridge protocol.
  platform::StandardStreams game_streams = platform::StandardStreams::inherited;

  /// The per-user application data folder (failure: the path service's error text).
  Result<std::filesystem::path> app_data_dir() const;
};

}  // namespace vk
