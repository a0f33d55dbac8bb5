#pragma once

#include "game_startup/startup_watch.h"

namespace vk {

/// The watch's timing in this build: the product's constants. Development builds alone let
/// VARKHOLD_DEV_GAME_START_LIMIT_MS shorten the time limit, so that tests of a game that never
/// shows a window need not wait for the full limit.
StartupTiming startup_timing();

}  // namespace vk
