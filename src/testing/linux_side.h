#pragma once

// The Windows tests' client of the Linux side (src/testing/linux_side.py): the service that
// does, with this machine's own tools, what the Windows build lacks (TLS for a test server,
// test certificates, minisign signatures). A test using it is registered with
// `vk_use_linux_side(<test>)` in CMake, which starts the service and names it in
// VARKHOLD_LINUX_SIDE.

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vk::testing {

/// Starts Winsock for this program, once; every Windows test socket needs it first.
void start_winsock();

/// One control connection to the Linux side. What a request makes it keep (a TLS listener)
/// lasts until the connection is dropped. Throws std::runtime_error when the service cannot be
/// reached or a request fails.
class LinuxSide {
 public:
  LinuxSide();
  ~LinuxSide();
  LinuxSide(const LinuxSide&) = delete;
  LinuxSide& operator=(const LinuxSide&) = delete;

  /// Sends one request and waits for its answer.
  nlohmann::json ask(const nlohmann::json& request);

  /// A connection for a single request.
  static nlohmann::json ask_once(const nlohmann::json& request) { return LinuxSide().ask(request); }

 private:
  std::uintptr_t m_socket;
};

}  // namespace vk::testing
