#pragma once

#include <filesystem>

#include "game_updater/manifest.h"

namespace vk {

/// Removes from the content store (the workspace's "cache" folder) every file that is not the
/// content of one of the manifest's files: earlier updates' content and abandoned partial
/// downloads. Meant for after an update of that manifest was committed, so that the store keeps
/// only what the season now holds. A file that cannot be removed stays for the next update's
/// clean-up; the store never holds anything a later update could mistake for verified content,
/// so neither that nor a crash midway needs more than that.
void remove_unneeded_store_files(const std::filesystem::path& cache_folder, const GameUpdateManifest& manifest);

}  // namespace vk
