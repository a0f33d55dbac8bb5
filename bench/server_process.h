#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "testing/tls_test_server.h"

namespace vk::bench {

/// A TLS test server in a child process forked before the benchmark starts any thread, so that
/// the CPU time a benchmark prints is the client's alone; stopped and reaped when dropped.
class ServerProcess {
 public:
  ServerProcess(const testing::TestCertificates& certificates, const std::string& host,
                const std::function<void(testing::TlsConnection&)>& handler);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  /// The connect-to override that reaches the server as `host`.
  const std::string& connect_to() const { return m_connect_to; }

 private:
  pid_t m_pid = -1;
  std::string m_connect_to;
};

}  // namespace vk::bench
