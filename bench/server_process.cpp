/*
 * Runs a TLS test server in a forked child, so the server's CPU never counts as this process's
 * own. The child sends its connect-to string down a pipe and then sleeps until killed. The
 * constructor blocks until that line arrives, and the destructor kills and reaps the child.
 */
#include "server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace vk::bench {

ServerProcess::ServerProcess(const testing::TestCertificates& certificates, const std::string& host,
                             const std::function<void(testing::TlsConnection&)>& handler) {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe");
  m_pid = ::fork();
  if (m_pid == 0) {
    ::close(ready[0]);
    testing::TlsTestServer server(certificates, handler);
    const std::string line = server.connect_to(host) + "\n";
    (void)!::write(ready[1], line.data(), line.size());
    ::close(ready[1]);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char buffer[256];
  std::string line;
  // EOF comes only after the child closes its write end, which needs the parent's copy closed
  // first.
  for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  ::close(ready[0]);
  // A child that dies before writing leaves no newline-ended line, which turns into this error.
  if (line.empty() || line.back() != '\n') throw std::runtime_error("the server process did not start");
  line.pop_back();
  m_connect_to = line;
}

// SIGKILL ends the child's endless pause; waitpid then reaps it.
ServerProcess::~ServerProcess() {
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

}  // namespace vk::bench
