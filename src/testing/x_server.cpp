/*
 * Starts a private Xvfb for the lifetime of an XServer and points this process's DISPLAY at it.
 * The constructor saves any earlier DISPLAY, spawns the server, waits for the display number it
 * reports on descriptor 3 and only then sets DISPLAY. The destructor stops and reaps the server,
 * then restores or unsets the earlier value.
 */
#include "testing/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/process.h"

namespace vk::testing {

XServer::XServer() {
  if (const char* display = std::getenv("DISPLAY")) {
    m_had_display = true;
    m_previous_display = display;
  }
  // The server writes its display number to a pipe once it accepts clients.
  int ready[2];
  // O_CLOEXEC keeps the pipe out of other children; the dup2 action gives Xvfb a copy on
  // descriptor 3 without that flag.
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "Xvfb";
  // With -displayfd 3 Xvfb picks the display itself and writes its number to descriptor 3.
  std::string args[] = {"-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
  char* argv[] = {program.data(), args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), args[6].data(), nullptr};
  auto environment = platform::current_environment();
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int rc = ::posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (rc != 0) {
    ::close(ready[0]);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(rc));
  }
  std::string number;
  char buffer[32];
  pollfd fd{ready[0], POLLIN, 0};
  // Reads until a newline arrives; each wait is limited to 20 seconds, and a timeout, end of file
  // or read error ends the loop.
  while (number.find('\n') == std::string::npos && ::poll(&fd, 1, 20000) > 0) {
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  // E.g. the pipe text "99\n" gives the display ":99".
  m_display = ":" + number.substr(0, number.find('\n'));
  ::setenv("DISPLAY", m_display.c_str(), 1);
}

// Waiting after SIGTERM reaps the server before DISPLAY is restored.
XServer::~XServer() {
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
  if (m_had_display) {
    ::setenv("DISPLAY", m_previous_display.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace vk::testing
