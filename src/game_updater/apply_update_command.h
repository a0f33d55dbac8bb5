#pragma once

#include "commands/registry.h"

namespace vk {

/// apply_game_update: brings an installed season to a manifest's revision.
CommandSpec apply_game_update_command();

}  // namespace vk
