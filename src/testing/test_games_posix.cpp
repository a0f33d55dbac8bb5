/*
 * Linux versions of the test games: a shell starter that backgrounds a sleep and records its pid
 * in game.pid, /bin/true as the program that exits at once, a copied sleep as the lasting program,
 * and SIGKILL to end a process.
 */
#include <signal.h>

#include <string>

#include "testing/scratch_dir.h"
#include "testing/test_games.h"

namespace vk::testing {

platform::SpawnRequest starter_game(const std::filesystem::path& folder) {
  write_text(folder / "starter.sh", "#!/bin/sh\nsleep 30 &\necho $! > game.pid\n");
  std::filesystem::permissions(folder / "starter.sh", std::filesystem::perms::owner_all);
  return {folder / "starter.sh", folder, {"PATH=/usr/bin:/bin"}};
}

std::optional<std::uint32_t> left_behind_game(const std::filesystem::path& folder) {
  const std::string pid = read_text(folder / "game.pid");
  // The echo writes the pid and then a newline, so a missing newline means the file is not fully
  // written yet.
  if (pid.empty() || pid.back() != '\n') return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(pid));
}

platform::SpawnRequest exiting_program(const std::filesystem::path& folder) {
  return {"/bin/true", folder, {"PATH=/usr/bin:/bin"}};
}

platform::SpawnRequest lasting_program_at(const std::filesystem::path& executable) {
  std::filesystem::copy_file("/bin/sleep", executable, std::filesystem::copy_options::overwrite_existing);
  return {executable, executable.parent_path(), {"PATH=/usr/bin:/bin"}, {"300"}};
}

void end_process(std::uint32_t pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }

}  // namespace vk::testing
