#pragma once

// Runs update_crash_child (a real process running apply_game_update) and reports how it ended.

#ifdef _WIN32
#include <windows.h>
#else
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

namespace vk::testing {

#ifdef _WIN32
/// The exit code the child ends itself with at its stop (TerminateProcess: no clean-up of any
/// kind runs), told apart from every code it returns.
inline constexpr unsigned kEndedAtStopExitCode = 0x4B494C4C;
#endif

struct ChildRun {
  bool killed = false;  ///< ended at its stop: by SIGKILL, on Windows by TerminateProcess
  int exit_code = -1;
  std::string answer;   ///< the JSON line it printed
  std::vector<std::string> trace;  ///< the fault points it reached, in order
};

/// How much the child may bypass file permissions: as the test runner may (root usually can),
/// or as an ordinary player, for whom a file's permission bits always count. (Windows: both are
/// the runner's own rights, which the read-only attribute binds as it binds a player.)
enum class Permissions { inherited, as_player };

/// `stop` is "none", "count:N" or "step:NAME" (see update_crash_child); `work` a folder for the
/// run's files.
inline ChildRun run_update_child(const std::filesystem::path& work, const std::filesystem::path& installation_root,
                                 const std::filesystem::path& manifest_file, const std::string& stop,
                                 Permissions permissions = Permissions::inherited) {
  static int runs = 0;
  const auto trace = work / ("trace-" + std::to_string(++runs));
  const auto output = work / ("answer-" + std::to_string(runs));
  ChildRun result;
#ifdef _WIN32
  (void)permissions;
  const std::filesystem::path program = std::filesystem::absolute(build_dir() / "bin" / "update_crash_child.exe");
  std::wstring command;
  for (const std::wstring& argument :
       {program.native(), (work / "data").native(), installation_root.native(), manifest_file.native(),
        std::filesystem::path(stop).native(), trace.native()}) {
    command += L"\"" + argument + L"\" ";
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE answer = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (answer == INVALID_HANDLE_VALUE) return result;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = answer;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &child);
  ::CloseHandle(answer);
  if (!started) return result;
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  result.killed = code == kEndedAtStopExitCode;
  if (!result.killed) result.exit_code = static_cast<int>(code);
#else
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
  result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
#endif
  if (std::filesystem::exists(output)) result.answer = read_text(output);
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) result.trace.push_back(line);
  return result;
}

}  // namespace vk::testing
