/*
 * Publishes the progress a WorkTally computes from command events to the dock, as a launcher-entry
 * "Update" signal on the session bus. find_session_bus connects in the background, and until the
 * callback hands the connection to use_bus, publish sends nothing. on_event and
 * on_command_finished feed the tally, and each change goes through changed, which either publishes
 * at once or arms a single main-loop timer so that sends stay at least the interval apart.
 * DockedEvents passes every event to the page and posts the three progress events to the main
 * thread for the dock.
 */
#include "host/window/dock_progress.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vk {

namespace {

// Object path the signal is emitted from.
constexpr const char* kObjectPath = "/com/varkhold/launcher/LauncherEntry";
// The launcher-entry interface that docks subscribe to.
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

DockProgress::DockProgress(std::chrono::milliseconds interval) : m_interval(interval) {}

// Removing the timer keeps on_timer from running on a freed dock, and cancelling the search tells
// its callback the dock is gone; the callback holds its own reference to the cancellable, so the
// unref here is safe to do.
DockProgress::~DockProgress() {
  if (m_timer != 0) g_source_remove(m_timer);
  if (m_finding) {
    g_cancellable_cancel(m_finding);
    g_object_unref(m_finding);
  }
  if (m_bus) g_object_unref(m_bus);
}

void DockProgress::use_bus(GDBusConnection* bus) {
  // The new bus is referenced before the old one is dropped, so passing the current bus again
  // keeps it alive.
  if (bus) g_object_ref(bus);
  if (m_bus) g_object_unref(m_bus);
  m_bus = bus;
}

void DockProgress::find_session_bus() {
  std::string address;
  if (const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS"); given && *given) {
    address = given;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    // The per-user bus is used only if XDG_RUNTIME_DIR/bus exists and is a socket, and the path is
    // escaped into a "unix:path=" address.
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      char* escaped = g_dbus_address_escape_value(socket.c_str());
      address = std::string("unix:path=") + escaped;
      g_free(escaped);
    }
  }
  // If no address is found, no connection is made. Because m_finding is never reset, at most one
  // search runs in the dock's lifetime.
  if (address.empty() || m_finding) return;

  m_finding = g_cancellable_new();
  // The search may end after the dock is gone: the callback learns that from the cancellable
  // (the destructor cancels it on this same thread), never from the dock itself.
  struct Search {
    DockProgress* dock;
    GCancellable* dock_gone;
  };
  // Authenticates as a client and registers with the message bus. The callback runs later on the
  // main context.
  g_dbus_connection_new_for_address(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, m_finding,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // The unique_ptr frees the Search on every return path.
        std::unique_ptr<Search> search(static_cast<Search*>(data));
        // The cancelled state is read before this reference is dropped.
        const bool dock_gone = g_cancellable_is_cancelled(search->dock_gone);
        g_object_unref(search->dock_gone);
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
        if (!bus) {
          // Cancelled: the dock is gone. Any other failure: no dock to show progress in.
          g_error_free(error);
          return;
        }
        // A bus that closes later must not end the launcher.
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        if (!dock_gone) {
          search->dock->use_bus(bus);
          // Sends at once what was tallied before the bus arrived.
          search->dock->changed();
        }
        // use_bus took its own reference, so the one from finish is dropped here.
        g_object_unref(bus);
      },
      new Search{this, G_CANCELLABLE(g_object_ref(m_finding))});
}

void DockProgress::on_event(std::string_view event, const Json& payload) {
  // The tally answers whether what it shows has changed, and only a change leads to a send.
  if (m_tally.on_event(event, payload)) changed();
}

void DockProgress::on_command_finished(std::string_view command, const Json& operation_id) {
  if (m_tally.on_command_finished(command, operation_id)) changed();
}

void DockProgress::changed() {
  if (m_timer != 0) return;  // the coming send takes the latest state
  const auto now = std::chrono::steady_clock::now();
  // The first change, or one that comes after a full interval, is sent now.
  if (!m_last_sent || now - *m_last_sent >= m_interval) {
    publish();
    return;
  }
  // For example, with a 250 ms interval and a send 100 ms ago, the wait is 150 ms. Rounding up
  // means the timer never fires before the interval is over.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_interval - (now - *m_last_sent));
  m_timer = g_timeout_add(static_cast<guint>(wait.count()), &DockProgress::on_timer, this);
}

int DockProgress::on_timer(void* self) {
  auto* dock = static_cast<DockProgress*>(self);
  // Clearing the timer before publishing lets the next change arm a new one. G_SOURCE_REMOVE makes
  // the timer fire only once.
  dock->m_timer = 0;
  dock->publish();
  return G_SOURCE_REMOVE;
}

void DockProgress::publish() {
  const auto shown = m_tally.shown();
  // Without a bus, or with nothing new, no signal goes out and m_last_sent stays as it was, so the
  // next change may be sent right away.
  if (!m_bus || shown == m_sent) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // A hidden state is sent as progress 0 with progress-visible false.
  g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(shown.value_or(0.0)));
  g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(shown.has_value()));
  const std::string uri(kLauncherEntryUri);
  // A bus that went away meanwhile only means that nobody sees the progress.
  g_dbus_connection_emit_signal(m_bus, nullptr, kObjectPath, kInterface, "Update",
                                g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
  m_sent = shown;
  m_last_sent = std::chrono::steady_clock::now();
}

// The page's delivery result is returned unchanged. The event name and payload are copied into the
// posted task because the caller's view need not outlive this call.
bool DockedEvents::emit(std::string_view event, const Json& payload) {
  const bool delivered = m_page.emit(event, payload);
  if (event == kGameDownloadProgress || event == kGameInstallProgress || event == kGameUpdateProgress) {
    m_main_thread.post([&dock = m_dock, event = std::string(event), payload] { dock.on_event(event, payload); });
  }
  return delivered;
}

}  // namespace vk
