#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vk::testing {

class LinuxSide;

/// A socket as the system names it: a descriptor, or a SOCKET handle on Windows.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

/// A certificate authority made for one test run and a server certificate it signed for one
/// host name, all in PEM.
struct TestCertificates {
  std::string ca_pem;
  std::string server_certificate_pem;
  std::string server_key_pem;

  /// Makes fresh keys (P-256) and certificates valid from an hour ago for a day.
  static TestCertificates make(std::string_view host);
};

/// One request received by a TlsTestServer, and the raw connection to answer it on.
class TlsConnection {
 public:
  TlsConnection(void* ssl, NativeSocket fd, std::stop_token stopping);
  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  const std::string& method() const { return m_method; }
  /// The request target exactly as sent: "/path?query".
  const std::string& target() const { return m_target; }
  /// Header lines as sent, "Name: value".
  const std::vector<std::string>& header_lines() const { return m_header_lines; }

  /// Writes raw bytes; false once the peer is gone.
  bool send(std::string_view bytes);
  /// A complete head: status line, the given header lines and the blank line.
  bool send_head(unsigned status, std::string_view reason, const std::vector<std::string>& headers);
  /// Ends the connection in good order: TLS close_notify, then the TCP close.
  void close_cleanly();
  /// Breaks the connection: a TCP reset, without close_notify, once the peer's system has
  /// received what was sent (a reset discards unsent bytes).
  void reset();
  /// Blocks until the server stops or the peer closes the connection.
  void hang();

  bool read_request();

 private:
  void* m_ssl;
  NativeSocket m_fd;
  std::stop_token m_stopping;
  bool m_closed = false;
  std::string m_method;
  std::string m_target;
  std::vector<std::string> m_header_lines;
};

/// An HTTPS/1.1 server on an ephemeral loopback port. Every connection carries one request,
/// answered by the handler on the connection's own thread; when the handler returns without
/// closing, the connection is closed in good order.
///
/// On Windows the server itself speaks plain HTTP and the TLS in front of it is done on the
/// Linux side of the machine (src/testing/linux_side.py), which the test must be given: in
/// CMake, `vk_use_linux_side(<test>)` after `vk_add_test`. The Linux side also makes the
/// certificates (TestCertificates::make). The test source stays the same on both systems.
class TlsTestServer {
 public:
  using Handler = std::function<void(TlsConnection&)>;

  TlsTestServer(const TestCertificates& certificates, Handler handler);
  /// Stops accepting, wakes hanging handlers and waits for every connection thread.
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::uint16_t port() const { return m_port; }
  /// A connect-to entry that sends host:443 here: "host:443:127.0.0.1:PORT".
  std::string connect_to(std::string_view host) const;
  /// Requests whose head was read so far.
  int requests() const { return m_requests.load(); }
  /// Blocks until `count` requests have arrived (or the time-out passed); whether they did.
  bool wait_for_requests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void accept_loop();

  Handler m_handler;
  void* m_context = nullptr;
  NativeSocket m_listener = static_cast<NativeSocket>(-1);
  /// Windows: the connection to the Linux side, which keeps this server's TLS listener.
  std::shared_ptr<LinuxSide> m_linux_side;
  std::uint16_t m_port = 0;
  std::stop_source m_stop;
  std::atomic<int> m_requests{0};
  std::mutex m_threads_mutex;
  std::vector<std::jthread> m_connections;
  std::jthread m_acceptor;
};

}  // namespace vk::testing
