#pragma once

// Games for the tests that start and follow game processes, the same on both systems: on Linux
// small shell scripts, on Windows the Windows demo game and the platform probe (built beside
// the tests), so the code under test starts real programs of the system it runs on.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/process.h"

namespace vk::testing {

/// Prepares in `folder` a starter, as some seasons ship: it starts the real game as its own
/// child and exits at once, and the game runs (on Windows with its window shown) until ended.
/// Returns what starts it: the starter, with `folder` as working folder.
platform::SpawnRequest starter_game(const std::filesystem::path& folder);

/// The id of the game the starter in `folder` left behind, once that game has started.
std::optional<std::uint32_t> left_behind_game(const std::filesystem::path& folder);

/// What starts a program that exits at once, in `folder`. On Windows it exits with code 259,
/// the value that also means "still active" to a careless exit test.
platform::SpawnRequest exiting_program(const std::filesystem::path& folder);

/// Makes `executable` (a season's game program, say) a copy of a program of this system that
/// runs until ended (on Linux sleep, on Windows the platform probe), and returns what starts it
/// from its own folder, as a player starting the game by hand would.
platform::SpawnRequest lasting_program_at(const std::filesystem::path& executable);

/// Ends a process by its id, without waiting.
void end_process(std::uint32_t pid);

}  // namespace vk::testing
