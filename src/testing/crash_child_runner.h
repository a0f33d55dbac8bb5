#pragma once

// Runs update_crash_child (a real process running apply_game_update) and reports how it ended.

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace vk::testing {

struct ChildRun {
  bool killed = false;  ///< ended by SIGKILL at its stop
  int exit_code = -1;
  std::string answer;   ///< the JSON line it printed
  std::vector<std::string> trace;  ///< the fault points it reached, in order
};

/// How much the child may bypass file permissions: as the test runner may (root usually can),
/// or as an ordinary player, for whom a file's permission bits always count.
enum class Permissions { inherited, as_player };

/// `stop` is "none", "count:N" or "step:NAME" (see update_crash_child); `work` a folder for the
/// run's files.
inline ChildRun run_update_child(const std::filesystem::path& work, const std::filesystem::path& installation_root,
                                 const std::filesystem::path& manifest_file, const std::string& stop,
                                 Permissions permissions = Permissions::inherited) {
  static int runs = 0;
  const auto trace = work / ("trace-" + std::to_string(++runs));
  const auto output = work / ("answer-" + std::to_string(runs));
  const std::string program = (build_dir() / "bin" / "update_crash_child").string();
  const std::string data = (work / "data").string();
  const std::string root = installation_root.string();
  const std::string manifest = manifest_file.string();
  const std::string trace_path = trace.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(output.c_str(), "w", stdout)) ::_exit(3);
    if (permissions == Permissions::as_player) {
      // Out of the bounding set, the override is gone for the program executed next even as
      // root. A runner without it (not root) fails here harmlessly: it never had it.
      (void)::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
      (void)::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
      (void)::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0);
    }
    ::execl(program.c_str(), program.c_str(), data.c_str(), root.c_str(), manifest.c_str(), stop.c_str(),
            trace_path.c_str(), static_cast<char*>(nullptr));
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRun result;
  result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (std::filesystem::exists(output)) result.answer = read_text(output);
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) result.trace.push_back(line);
  return result;
}

}  // namespace vk::testing
