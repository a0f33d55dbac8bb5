#pragma once

// Progress in the dock: while seasons download or install, or a game update applies, the
// launcher's dock or task-bar entry shows how far the work has come, through the launcher-entry
// signal that docks listen for on the session bus. Without a session bus nothing is shown and
// nothing else changes.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/window/main_thread_queue.h"
#include "host/window/work_tally.h"
#include "commands/events.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace vk {

/// The desktop entry the dock knows the launcher by.
inline constexpr std::string_view kLauncherEntryUri = "application://varkhold-launcher.desktop";

/// Sends what a WorkTally shows to the dock, at most once per `interval`: a change within it is
/// sent when it ends, so the last state always arrives. Main thread only (its timer runs on the
/// default main context). Lives until the process ends, or takes its timer and bus with it.
class DockProgress {
 public:
  explicit DockProgress(std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  ~DockProgress();
  DockProgress(const DockProgress&) = delete;
  DockProgress& operator=(const DockProgress&) = delete;

  /// Publishes on this bus from now on (a reference is taken); nullptr publishes nowhere.
  void use_bus(GDBusConnection* bus);
  /// Looks for the session bus without waiting for it (DBUS_SESSION_BUS_ADDRESS, else the
  /// per-user bus in XDG_RUNTIME_DIR; a bus is never started for it). Work before it is found
  /// is shown from the next change on; no bus found, nothing is shown.
  void find_session_bus();

  void on_event(std::string_view event, const Json& payload);
  void on_command_finished(std::string_view command, const Json& operation_id);

 private:
  void changed();
  void publish();
  static int on_timer(void* self);

  WorkTally m_tally;
  std::chrono::milliseconds m_interval;
  GDBusConnection* m_bus = nullptr;
  GCancellable* m_finding = nullptr;
  unsigned m_timer = 0;
  std::optional<std::chrono::steady_clock::time_point> m_last_sent;
  std::optional<double> m_sent;  ///< what the dock was last told: the share, or hidden
};

/// The window's event channel with the dock beside it: every event reaches the page as before,
/// and the dock learns of it on the main loop.
class DockedEvents final : public EventSink {
 public:
  DockedEvents(EventSink& page, DockProgress& dock, MainThreadQueue& main_thread)
      : m_page(page), m_dock(dock), m_main_thread(main_thread) {}

  bool emit(std::string_view event, const Json& payload) override;

 private:
  EventSink& m_page;
  DockProgress& m_dock;
  MainThreadQueue& m_main_thread;
};

}  // namespace vk
