/*
 * Implements the Windows client of the Linux side over a TCP connection to the loopback address.
 * Each LinuxSide starts Winsock, which happens once per program, and reads the port from the file
 * named in VARKHOLD_LINUX_SIDE before connecting. ask writes the request as one JSON line and
 * reads up to the first newline. It turns an answer carrying an error field into an exception.
 */
#include "testing/linux_side.h"

#include <winsock2.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vk::testing {

namespace {

std::uint16_t service_port() {
  const char* file = std::getenv("VARKHOLD_LINUX_SIDE");
  if (file == nullptr || *file == '\0') {
    throw std::runtime_error(
        "VARKHOLD_LINUX_SIDE is not set: this test needs the Linux side (vk_use_linux_side in its CMakeLists)");
  }
  std::ifstream in(file);
  unsigned port = 0;
  // The file must begin with a number in 1..65535; a missing file, other text, 0 or a larger value
  // all throw.
  if (!(in >> port) || port == 0 || port > 65535) {
    throw std::runtime_error(fmt::format("no port in {} (is the linux_side fixture running?)", file));
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace

// The function-local static runs WSAStartup once even with concurrent callers; if it throws, the
// next call tries again.
void start_winsock() {
  // Started once for the whole test program and never stopped: sockets may be in use until
  // the very end.
  static const bool started = [] {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    return true;
  }();
  (void)started;
}

LinuxSide::LinuxSide() {
  start_winsock();
  const std::uint16_t port = service_port();
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes this test starts from inheriting the socket.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) throw std::runtime_error("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(s);
    throw std::runtime_error(fmt::format("cannot reach the Linux side on 127.0.0.1:{}", port));
  }
  // An answer that never comes (a service stuck under load) fails the test instead of hanging it.
  const DWORD answer_limit_ms = 120'000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&answer_limit_ms), sizeof answer_limit_ms);
  m_socket = s;
}

LinuxSide::~LinuxSide() { ::closesocket(static_cast<SOCKET>(m_socket)); }

nlohmann::json LinuxSide::ask(const nlohmann::json& request) {
  const auto s = static_cast<SOCKET>(m_socket);
  const std::string line = request.dump() + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const int n = ::send(s, rest.data(), static_cast<int>(rest.size()), 0);
    if (n <= 0) throw std::runtime_error("the Linux side went away");
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string answer;
  char buffer[4096];
  // Reads until a newline has arrived; anything after the first newline is discarded with the
  // local string, so each request takes exactly one line of answer.
  while (answer.find('\n') == std::string::npos) {
    const int n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) throw std::runtime_error("the Linux side went away");
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  auto json = nlohmann::json::parse(answer.substr(0, answer.find('\n')));
  // get<std::string> requires the error field to be a string and throws otherwise.
  if (json.contains("error")) throw std::runtime_error("Linux side: " + json["error"].get<std::string>());
  return json;
}

}  // namespace vk::testing
