/*
 * Starts the bridge with posix_spawn, its standard input and output wired to two pipes, and does
 * the POSIX work of the class: writing whole lines, polling for output, waiting for exit and
 * killing.
 */
#include "testing/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "platform/process.h"
#include "testing/scratch_dir.h"

namespace vk::testing {

BridgeProcess::BridgeProcess(const std::map<std::string, std::string>& environment, std::filesystem::path program) {
  if (program.empty()) program = build_dir() / "bin" / "varkhold-bridge";
  int in_pipe[2];
  int out_pipe[2];
  // Both pipes are close-on-exec, so the child inherits only the ends dup2 places on descriptors 0
  // and 1, which stay open across exec.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  // The current environment is copied into a map and overridden by `environment`; envp points into
  // env_strings, which must live until posix_spawn returns.
  std::map<std::string, std::string> env;
  for (const std::string& entry : platform::current_environment()) {
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : environment) env[key] = value;
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  // The parent closes the child's ends, so reading output sees end of file once the bridge exits,
  // and the bridge sees end of input when m_stdin closes.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  m_stdin = in_pipe[1];
  m_stdout = out_pipe[0];
  if (rc != 0) throw std::runtime_error(std::string("cannot start bridge: ") + std::strerror(rc));
  m_pid = static_cast<std::uint32_t>(pid);
}

BridgeProcess::~BridgeProcess() {
  if (m_stdin >= 0) ::close(m_stdin);
  // Closing input first lets the bridge exit on its own; it is killed only if it has not exited
  // after 10 s.
  if (m_pid > 0 && !wait_exit(std::chrono::seconds(10))) kill();
  if (m_stdout >= 0) ::close(m_stdout);
}

void BridgeProcess::kill() {
  if (m_pid == 0) return;
  ::kill(static_cast<pid_t>(m_pid), SIGKILL);
  ::waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
  // The child is reaped before the pid is cleared, so no zombie remains.
  m_pid = 0;
}

void BridgeProcess::send_line(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest(data);
  while (!rest.empty()) {
    // A pipe write may take only part of the line, so the rest is written until nothing is left.
    const ssize_t n = ::write(m_stdin, rest.data(), rest.size());
    if (n < 0) throw std::runtime_error("write to bridge failed");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void BridgeProcess::close_input() {
  if (m_stdin >= 0) ::close(m_stdin);
  m_stdin = -1;
}

bool BridgeProcess::read_some(std::chrono::milliseconds timeout) {
  pollfd fd{m_stdout, POLLIN, 0};
  // A time-out or poll error is not end of output; returning true lets next recheck its deadline.
  if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char chunk[65536];
  const ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
  // A read of 0 means the bridge closed its output.
  if (n <= 0) return false;
  m_buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<int> BridgeProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Checks without blocking every 10 ms until the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t rc = ::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG);
    if (rc == static_cast<pid_t>(m_pid)) {
      m_pid = 0;
      // A death by signal reads as 128 plus the signal number: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(10000);
  }
  return std::nullopt;
}

}  // namespace vk::testing
