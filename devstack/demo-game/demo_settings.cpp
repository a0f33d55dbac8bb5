/*
 * Reads the demo game's start-up settings and its season number, shared by the X11 and the Win32
 * builds. read_settings takes "demo-game.conf" from the program's folder if it opens, or else a
 * behaviour word from the program's file name. season_of takes the season from the folder name, or
 * else from a few known file names.
 */
#include "demo_settings.h"

#include <fstream>
#include <string_view>

namespace demo {

namespace {
constexpr std::string_view kConfigFile = "demo-game.conf";
constexpr std::string_view kBehaviours[] = {"starter",   "late",    "hidden-first",      "tool-first",
                                            "owned-first", "silent", "console-then-exit", "no-window"};
}  // namespace

Settings read_settings(const std::filesystem::path& program) {
  using std::chrono::milliseconds;
  Settings settings;
  std::ifstream file(program.parent_path() / kConfigFile);
  if (!file) {
    const std::string name = program.filename().string();
    // Every word is tried in turn, so if a name holds more than one, the one listed later wins;
    // with no match the behaviour stays "window".
    for (std::string_view word : kBehaviours) {
      if (name.find(word) != std::string::npos) settings.behaviour = word;
    }
    return settings;
  }
  std::string line;
  while (std::getline(file, line)) {
    // Strips the carriage return of a Windows line ending, so "behaviour=late\r" still matches.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto equals = line.find('=');
    // Blank lines, '#' lines and lines without '=' are skipped; the value is everything after the
    // first '=', and unknown keys are ignored.
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "behaviour") settings.behaviour = value;
    // A value that is not a number makes std::stoll throw out of read_settings.
    if (key == "delay_ms") settings.delay = milliseconds(std::stoll(value));
    if (key == "lifetime_ms") settings.lifetime = milliseconds(std::stoll(value));
    if (key == "report") settings.report = value;
    // Only the exact value "no" turns the main window off.
    if (key == "main_window") settings.main_window = value != "no";
  }
  return settings;
}

std::string season_of(const std::filesystem::path& program) {
  const std::string folder = program.parent_path().filename().string();
  // "Season " is 7 characters, so "Season 3" gives "3"; an unmatched folder and file name give
  // "?".
  if (folder.rfind("Season ", 0) == 0) return folder.substr(7);
  const std::string name = program.filename().string();
  if (name == "Varkhold_Chap_10_S1.exe") return "1";
  if (name == "Varkhold_Season_2.exe") return "2";
  if (name == "Varkhold.exe") return "3";
  return "?";
}

}  // namespace demo
