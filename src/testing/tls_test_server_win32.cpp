// The test server on Windows: a plain HTTP/1.1 server on loopback (Winsock), with the TLS put
// in front of it by the Linux side of the machine (src/testing/linux_side.py, which describes
// how it carries a clean close and a reset over to the TLS connection).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <fmt/format.h>

#include <stdexcept>

#include "testing/linux_side.h"
#include "testing/tls_test_server.h"

#include "testing/request_head.h"

namespace vk::testing {

namespace {

SOCKET as_socket(NativeSocket socket) { return static_cast<SOCKET>(socket); }

/// Whether the socket has something to read (or an end) within `milliseconds`.
bool readable(SOCKET s, int milliseconds) {
  WSAPOLLFD entry{s, POLLRDNORM, 0};
  return ::WSAPoll(&entry, 1, milliseconds) > 0;
}

}  // namespace

TestCertificates TestCertificates::make(std::string_view host) {
  const auto made = LinuxSide::ask_once({{"op", "certificates"}, {"host", host}});
  return {made["ca_pem"], made["server_certificate_pem"], made["server_key_pem"]};
}

// ---------------------------------------------------------------------------------------------

TlsConnection::TlsConnection(void* ssl, NativeSocket fd, std::stop_token stopping)
    : m_ssl(ssl), m_fd(fd), m_stopping(std::move(stopping)) {}

TlsConnection::~TlsConnection() {
  if (!m_closed) close_cleanly();
}

bool TlsConnection::read_request() {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int n = ::recv(as_socket(m_fd), buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(n));
    if (head.size() > 65536) return false;
  }
  head.resize(head.find("\r\n\r\n"));
  RequestHead parsed;
  if (!parse_request_head(head, parsed)) return false;
  m_method = std::move(parsed.method);
  m_target = std::move(parsed.target);
  m_header_lines = std::move(parsed.header_lines);
  return true;
}

bool TlsConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (m_closed) return false;
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int n = ::send(as_socket(m_fd), bytes.data(), chunk, 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool TlsConnection::send_head(unsigned status, std::string_view reason, const std::vector<std::string>& headers) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, reason);
  for (const auto& header : headers) head += header + "\r\n";
  head += "Connection: close\r\n\r\n";
  return send(head);
}

void TlsConnection::close_cleanly() {
  // The Linux side turns this clean end (FIN) into close_notify and a clean close.
  if (m_closed) return;
  m_closed = true;
  ::shutdown(as_socket(m_fd), SD_SEND);
  ::closesocket(as_socket(m_fd));
}

void TlsConnection::reset() {
  // The Linux side turns a reset into a reset without close_notify, once it has passed on
  // every byte that came before. On loopback what send() accepted is already with its system.
  if (m_closed) return;
  m_closed = true;
  const linger abort_on_close{1, 0};
  ::setsockopt(as_socket(m_fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort_on_close),
               sizeof abort_on_close);
  ::closesocket(as_socket(m_fd));
}

void TlsConnection::hang() {
  while (!m_stopping.stop_requested() && !m_closed) {
    if (!readable(as_socket(m_fd), 20)) continue;
    // The peer sent something or went away (the Linux side closes this side when the client
    // does).
    char byte;
    const int n = ::recv(as_socket(m_fd), &byte, 1, MSG_PEEK);
    if (n <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ---------------------------------------------------------------------------------------------

TlsTestServer::TlsTestServer(const TestCertificates& certificates, Handler handler) : m_handler(std::move(handler)) {
  start_winsock();
  const SOCKET listener = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) throw std::runtime_error("cannot make a socket");
  m_listener = listener;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(listener);
    throw std::runtime_error("cannot listen on loopback");
  }
  const std::uint16_t plain_port = ntohs(address.sin_port);

  try {
    m_linux_side = std::make_shared<LinuxSide>();
    const auto answer = m_linux_side->ask({{"op", "serve"},
                                           {"backend_port", plain_port},
                                           {"certificate", certificates.server_certificate_pem},
                                           {"key", certificates.server_key_pem}});
    m_port = answer["port"].get<std::uint16_t>();
  } catch (...) {
    ::closesocket(listener);
    throw;
  }
  m_acceptor = std::jthread([this] { accept_loop(); });
}

TlsTestServer::~TlsTestServer() {
  m_stop.request_stop();
  m_acceptor = {};
  // The Linux side ends the TLS listener and every connection it relays.
  m_linux_side.reset();
  {
    std::lock_guard lock(m_threads_mutex);
    m_connections.clear();  // joins
  }
  ::closesocket(as_socket(m_listener));
}

std::string TlsTestServer::connect_to(std::string_view host) const {
  return fmt::format("{}:443:127.0.0.1:{}", host, m_port);
}

bool TlsTestServer::wait_for_requests(int count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (m_requests.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TlsTestServer::accept_loop() {
  // Polled rather than woken by closing the listener under a blocked accept(), which not every
  // Winsock (Wine's among them) answers alike.
  while (!m_stop.stop_requested()) {
    if (!readable(as_socket(m_listener), 20)) continue;
    const SOCKET s = ::accept(as_socket(m_listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    std::lock_guard lock(m_threads_mutex);
    m_connections.emplace_back([this, s] {
      // No read blocks forever, whatever the client does.
      const DWORD read_limit_ms = 10'000;
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&read_limit_ms), sizeof read_limit_ms);
      TlsConnection connection(nullptr, s, m_stop.get_token());
      if (!connection.read_request()) {
        connection.reset();
        return;
      }
      ++m_requests;
      m_handler(connection);
    });
  }
}

}  // namespace vk::testing
