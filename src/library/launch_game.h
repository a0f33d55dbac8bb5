#pragma once

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_startup/startup_watch.h"
#include "base/json.h"
#include "base/result.h"

namespace vk {

inline constexpr std::string_view kUnsupportedLanguage = "Unsupported launcher language";
inline constexpr std::string_view kRecoveryRequired = "GAME_UPDATE_RECOVERY_REQUIRED";
inline constexpr std::string_view kGameStartTimeout = "GAME_START_TIMEOUT";
inline constexpr std::string_view kExitedBeforeWindow = "Varkhold exited before opening its window.";
inline constexpr std::string_view kStartupCheckFailed = "Could not check the game startup status.";

/// The environment a game starts with: the launcher's own, less the variables through which the
/// launcher talks to a game, plus VK_LAUNCHER_MODE=1 and, when given, VK_LAUNCHER_LANGUAGE.
std::vector<std::string> game_environment(const std::vector<std::string>& inherited,
                                          std::optional<std::string_view> language);

/// The command's answer once the watch of a season has ended; a watch that ended abnormally (it
/// threw, or was dropped before it ran) answers "Could not check the game startup status."
Result<Json> startup_answer(std::future<StartupOutcome> watch, unsigned season);

}  // namespace vk
