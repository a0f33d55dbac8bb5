#pragma once

namespace vk {

class Registry;

// Each group of commands registers itself; make_registry() calls them all.
void register_catalogue_commands(Registry& registry);        // launcher_platform, is_game_installed, android_*
void register_download_commands(Registry& registry);         // download_game, cancel_game_download, pause_game_download, kept_game_download
void register_install_commands(Registry& registry);          // install_game
void register_game_update_commands(Registry& registry);      // inspect_game_update, apply_game_update
void register_launch_commands(Registry& registry);           // launch_game
void register_launcher_update_commands(Registry& registry);  // launcher_update_info and the other four
void register_service_commands(Registry& registry);          // store.*, dialog.*, opener.*, window.*, app.*, path.*

}  // namespace vk
