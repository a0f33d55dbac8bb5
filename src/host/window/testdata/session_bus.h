#pragma once

// A private session bus for a test and a listener that receives the launcher-entry signals on
// it as a dock does. Test code only.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vk::testing {

/// A message bus of its own for one test (the reference dbus-daemon with the session
/// configuration), ended when the test ends.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Its notes about resource limits it may not raise are of no interest here.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address", nullptr};
    const int spawned = ::posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start dbus-daemon (scripts/bootstrap installs it)");
    }
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') m_address.push_back(c);
    ::close(out[0]);
    if (m_address.empty()) throw std::runtime_error("dbus-daemon printed no address");
  }
  ~PrivateBus() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return m_address; }

 private:
  pid_t m_pid = -1;
  std::string m_address;
};

struct Seen {
  std::string app_uri;
  double progress = -1;
  bool visible = false;
  bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.app_uri << " " << s.progress << (s.visible ? " shown" : " hidden");
}

/// Receives every launcher-entry signal on the bus, as a dock does.
class DockListener {
 public:
  explicit DockListener(const std::string& address) {
    GError* error = nullptr;
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!m_bus) {
      std::string text = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot connect to the test bus: " + text);
    }
    m_subscription = g_dbus_connection_signal_subscribe(
        m_bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer self) {
          Seen seen;
          const char* uri = nullptr;
          GVariant* properties = nullptr;
          g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
          seen.app_uri = uri;
          g_variant_lookup(properties, "progress", "d", &seen.progress);
          gboolean visible = FALSE;
          g_variant_lookup(properties, "progress-visible", "b", &visible);
          seen.visible = visible;
          g_variant_unref(properties);
          static_cast<DockListener*>(self)->m_seen.push_back({seen, std::chrono::steady_clock::now()});
        },
        this, nullptr);
    // A round trip: the bus has taken the subscription once it answers.
    GVariant* id = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (id) g_variant_unref(id);
  }
  ~DockListener() {
    g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    g_object_unref(m_bus);
  }

  std::vector<Seen> seen() const {
    std::vector<Seen> all;
    for (const auto& s : m_seen) all.push_back(s.first);
    return all;
  }
  std::size_t count() const { return m_seen.size(); }

 private:
  GDBusConnection* m_bus = nullptr;
  unsigned m_subscription = 0;
  std::vector<std::pair<Seen, std::chrono::steady_clock::time_point>> m_seen;
};

}  // namespace vk::testing
