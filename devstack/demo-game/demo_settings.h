#pragma once

// How the demo game starts up (see demo_game.cpp for the behaviours), read the same way by its
// X11 and its Win32 build.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace demo {

struct Settings {
  std::string behaviour = "window";
  std::chrono::milliseconds delay{1000};
  std::optional<std::chrono::milliseconds> lifetime;
  std::string report;
  bool main_window = true;
};

/// From "demo-game.conf" beside the program ("key=value" lines, either line ending), else from a
/// behaviour word in the program's own file name.
Settings read_settings(const std::filesystem::path& program);

/// The season from the folder the program lies in ("Season 2"), else from its file name.
std::string season_of(const std::filesystem::path& program);

}  // namespace demo
