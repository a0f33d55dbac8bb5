#pragma once

#include <sys/types.h>

#include <string>

namespace vk::testing {

/// A private X server (Xvfb) for tests that look at windows; this process's DISPLAY names it
/// while it lives, so the programs a test starts show their windows there. Ending it also ends
/// every window left on it.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return m_display; }
  /// The server's process, for tests that stop it to play a hung window system.
  pid_t pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
  std::string m_previous_display;
  bool m_had_display = false;
};

}  // namespace vk::testing
