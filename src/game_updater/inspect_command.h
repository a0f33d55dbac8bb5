#pragma once

#include "commands/registry.h"

namespace vk {

/// inspect_game_update: compares a manifest with an installed season and answers what an
/// update would change, under a shared hold of the activity gate.
CommandSpec inspect_game_update_command();

}  // namespace vk
