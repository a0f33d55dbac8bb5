#include <windows.h>

#include <string>

#include "testing/scratch_dir.h"
#include "testing/test_games.h"

namespace vk::testing {

namespace fs = std::filesystem;

platform::SpawnRequest starter_game(const fs::path& folder) {
  // The demo game reads its behaviour from demo-game.conf beside it, so it gets a copy of its
  // own here. The real game it starts writes the report; the starter does not.
  fs::copy_file(build_dir() / "bin" / "varkhold-demo-game.exe", folder / "starter.exe",
                fs::copy_options::overwrite_existing);
  write_text(folder / "demo-game.conf", "behaviour=starter\nreport=game.report\n");
  return {folder / "starter.exe", folder, platform::current_environment()};
}

std::optional<std::uint32_t> left_behind_game(const fs::path& folder) {
  // The report appears whole (it is renamed into place); its first line is "pid=N".
  const std::string report = read_text(folder / "game.report");
  if (!report.starts_with("pid=")) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(report.substr(4)));
}

platform::SpawnRequest exiting_program(const fs::path& folder) {
  return {fs::absolute(build_dir() / "bin" / "platform_probe.exe"), folder, {}, {"--exit", "259"}};
}

platform::SpawnRequest lasting_program_at(const fs::path& executable) {
  fs::copy_file(build_dir() / "bin" / "platform_probe.exe", executable, fs::copy_options::overwrite_existing);
  return {executable, executable.parent_path(), platform::current_environment(), {"--stay"}};
}

void end_process(std::uint32_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

}  // namespace vk::testing
