#include "host/window/launcher_app.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/services/settings_store.h"
#include "host/window/dev_options.h"
#include "host/window/dock_progress.h"
#include "host/window/gtk_desktop.h"
#include "host/window/launcher_window.h"
#include "host/window/main_thread_queue.h"
#include "host/window/page_bridge.h"
#include "host/window/start_mark.h"
#include "host/window/window_closing.h"
#include "app_state/app_state.h"
#include "config/config.h"
#include "commands/registry.h"
#include "platform/user_folders.h"

namespace vk {

namespace {

/// GTK and WebKit warnings stay off the console in normal use; VARKHOLD_HOST_LOG=1 shows them.
void keep_libraries_quiet() {
  const char* wanted = std::getenv("VARKHOLD_HOST_LOG");
  if (wanted && std::string_view(wanted) == "1") return;
  g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
                        nullptr, nullptr);
}

std::filesystem::path cache_dir(std::string_view identifier) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / identifier;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".cache" / identifier;
}

Config page_hosts(const Config& config, [[maybe_unused]] const DevOptions& dev) {
#ifdef VARKHOLD_DEV_BUILD
  if (dev.page) return with_page_hosts(config, *dev.page);
#endif
  return config;
}

struct CloseTarget {
  GtkWindow* window;
  WindowClosing* closing;
};

/// GTK's own event dispatch, except that the main window's close request always reaches
/// WindowClosing.
void dispatch_event(GdkEvent* event, gpointer data) {
  const auto* target = static_cast<CloseTarget*>(data);
  if (event->type == GDK_DELETE && event->any.window == gtk_widget_get_window(GTK_WIDGET(target->window))) {
    target->closing->begin();
    return;
  }
  gtk_main_do_event(event);
}

int fatal(const std::string& text) {
  std::fprintf(stderr, "varkhold-launcher: %s\n", text.c_str());
  return 1;
}

}  // namespace

int run_launcher(AssetBundle bundle, int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  StartMark start_mark = StartMark::from_environment();
  keep_libraries_quiet();
  if (!gtk_init_check(&argc, &argv)) return fatal("cannot open the display");

  // The application: configuration, the three shared states (in AppState's order), the
  // desktop services, the settings store and the command registry. Once the window is up they
  // are never destroyed: the process ends straight from the event loop (end of this function).
  const Config& config = compiled_config();
  const auto data_dir = platform::app_data_dir(config.identity.identifier);
  if (!data_dir) return fatal(data_dir.error());
  const auto dev = dev_options_from(argc, argv);
  if (!dev) return fatal(dev.error());
  // The page's hosts as the window serves them; only a dev build's test may move them.
  const Config page_config = page_hosts(config, *dev);

  Registry registry = make_registry();
  AppState state;
  Runtime runtime;
  MainThreadQueue main_thread;
  PageEvents page_events(main_thread);
  // The dock shows the progress the page sees; without a session bus it shows nothing.
  DockProgress dock;
  dock.find_session_bus();
  DockedEvents events(page_events, dock, main_thread);
  GtkDesktop desktop;
  SettingsStores stores([&config] { return platform::app_data_dir(config.identity.identifier); });
  CommandContext context{config, state, runtime, events, desktop, stores, network_overrides_from_environment()};
  const char* trace = std::getenv("VARKHOLD_TRACE_COMMANDS");
  PageBridge bridge(registry, context, main_thread, trace && std::string_view(trace) == "1");
  bridge.on_answered([&dock](std::string_view command, const Json& operation_id) {
    dock.on_command_finished(command, operation_id);
  });

  std::error_code error;
  const ViewFolders folders{*data_dir / "webview", cache_dir(config.identity.identifier) / "webview"};
  std::filesystem::create_directories(folders.data, error);
  if (error) return fatal("cannot create " + folders.data.string() + ": " + error.message());

  auto window = create_launcher_window(page_config, bundle, folders, *dev);
  if (!window) return fatal(window.error());
  desktop.set_window(window->window, window->view);
  page_events.add_view(window->view);
  bridge.attach(window->content_manager);

  // Every way of closing the window lets the page's unload listeners run, then ends the loop:
  // the window manager's close button, the page's `window.close`, a WebDriver session's close.
  WindowClosing closing(*window, bridge, [] { gtk_main_quit(); });
  desktop.set_close([&closing] { closing.begin(); });
  g_signal_connect(window->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     static_cast<WindowClosing*>(data)->begin();
                   }),
                   &closing);
  g_signal_connect(window->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                     static_cast<WindowClosing*>(data)->begin();
                     return TRUE;
                   }),
                   &closing);
  // GTK drops the window manager's close request while a message box holds the grab; here the
  // player's close still closes (the box is answered as cancelled on the way).
  CloseTarget close_target{window->window, &closing};
  gdk_event_handler_set(&dispatch_event, &close_target, nullptr);
  g_signal_connect(window->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  start_mark.write_when_loaded(window->view, config.identity.version);
  load_start_page(*window, config);
  gtk_main();

  // The window is closed and the page has unloaded. Commands may still run on the pools (a download, a game's start-up
  // watch); they must not hold the process, and a game the launcher started is a session of its
  // own that keeps running. Every store save is already complete on disk (saves are atomic and
  // made while the page waits), so the process ends here without unwinding the pools.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace vk
