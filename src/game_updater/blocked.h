#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vk {

/// Most refusals of the update engine are a lower-case reason behind this prefix.
inline constexpr std::string_view kGameUpdateBlocked = "Game update blocked: ";

/// Exact codes the user interface matches.
inline constexpr std::string_view kRecoveryRequired = "GAME_UPDATE_RECOVERY_REQUIRED";

/// "Game update blocked: {reason}". Kept out of line: inlined into a failing Result, GCC 12
/// takes the string copy for an out-of-bounds write (a false -Warray-bounds).
[[gnu::noinline]] inline std::string blocked_text(std::string_view reason) {
  std::string text(kGameUpdateBlocked);
  text += reason;
  return text;
}

/// The failure side of a Result carrying "Game update blocked: {reason}".
inline std::unexpected<std::string> blocked(std::string_view reason) { return fail(blocked_text(reason)); }

}  // namespace vk
