// The application behind the Windows window: the same configuration, shared states, command
// registry, request reader and settings store as on Linux, reached over WebView2's web messages.
#include "host/window_win32/launcher_app_win32.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app_state/app_state.h"
#include "commands/registry.h"
#include "config/config.h"
#include "host/request_reader.h"
#include "host/services/settings_store.h"
#include "host/window/asset_paths.h"
#include "host/window/navigation_rules.h"
#include "host/window/work_tally.h"
#include "host/window_win32/start_mark_win32.h"
#include "host/window_win32/taskbar_progress.h"
#include "host/window_win32/webview_window.h"
#include "host/window_win32/win32_desktop.h"
#include "platform/user_folders.h"
#include "platform/win32_text.h"

namespace vk {

AssetBundle launcher_page_assets();

namespace {

/// How long a closing window waits for the page's unload work before the process ends anyway.
constexpr std::chrono::milliseconds kPageUnloadLimit{2000};
constexpr std::chrono::milliseconds kCloseCheckInterval{10};

/// The command bridge over web messages: each `{id, cmd, args}` from the page runs through the
/// registry and is answered `{id, ok}` or `{id, error}` on the window thread.
class WebMessageBridge {
 public:
  WebMessageBridge(const Registry& registry, CommandContext& context, WebViewWindow& window, WorkTally& tally,
                   TaskbarProgress& taskbar)
      : m_registry(registry), m_context(context), m_window(window), m_tally(tally), m_taskbar(taskbar) {}

  /// One message's JSON text (window thread).
  void handle(const std::string& text) {
    // An update's manifest is decoded into its records while the text is read (see read_request).
    ReadRequest read = read_request(text, m_registry);
    Json& request = read.document;
    const Json id = request.is_object() && request.contains("id") ? request["id"] : Json();
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      answer(id, fail("Invalid request: expected an object with a `cmd` string"));
      return;
    }
    const std::string command = request["cmd"].get<std::string>();
    Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
    const std::uint64_t number = m_received++;
    m_unanswered.insert(number);
    Json operation_id = args.is_object() && args.contains("operationId") ? args["operationId"] : Json();
    m_registry.invoke(command, std::move(args), std::move(read.manifest), m_context,
                      [this, id, number, command, operation_id = std::move(operation_id)](Result<Json> result) {
                        m_window.post_to_window_thread([this, id, number, command, operation_id,
                                                        result = std::move(result)] {
                          answer(id, result);
                          m_unanswered.erase(number);
                          if (m_tally.on_command_finished(command, operation_id)) m_taskbar.show(m_tally.shown());
                        });
                      });
  }

  std::uint64_t mark() const { return m_received; }
  bool answered_all_since(std::uint64_t mark) const { return m_unanswered.empty() || *m_unanswered.rbegin() < mark; }

 private:
  void answer(const Json& id, const Result<Json>& result) {
    Json message = Json::object();
    message["id"] = id;
    if (result) {
      message["ok"] = *result;
    } else {
      message["error"] = result.error();
    }
    m_window.post_json(to_compact_text(message));
  }

  const Registry& m_registry;
  CommandContext& m_context;
  WebViewWindow& m_window;
  WorkTally& m_tally;
  TaskbarProgress& m_taskbar;
  std::uint64_t m_received = 0;
  std::set<std::uint64_t> m_unanswered;  // window thread only
};

/// The event channel: each event reaches the page as `{event, payload}`, in emission order, and
/// the task-bar button learns of it.
class WebMessageEvents final : public EventSink {
 public:
  explicit WebMessageEvents(WebViewWindow*& window, WorkTally& tally, TaskbarProgress*& taskbar)
      : m_window(window), m_tally(tally), m_taskbar(taskbar) {}

  bool emit(std::string_view event, const Json& payload) override {
    if (!m_window) return false;
    Json message = Json::object();
    message["event"] = event;
    message["payload"] = payload;
    m_window->post_to_window_thread([this, name = std::string(event), payload, text = to_compact_text(message)] {
      m_window->post_json(text);
      if (m_taskbar && m_tally.on_event(name, payload)) m_taskbar->show(m_tally.shown());
    });
    return true;
  }

 private:
  WebViewWindow*& m_window;
  WorkTally& m_tally;
  TaskbarProgress*& m_taskbar;
};

/// The page as the window sees it, and the close protocol: the window hides at once, the view
/// leaves the page so its unload listeners run, and the process ends once what they asked is
/// answered, or after two seconds whatever the page does.
class LauncherPage final : public PageHost {
 public:
  LauncherPage(AssetBundle bundle, std::vector<std::string> frame_origins, StartMarkWin32& start_mark,
               std::string version)
      : m_bundle(bundle), m_frame_origins(std::move(frame_origins)), m_start_mark(start_mark),
        m_version(std::move(version)) {}

  void attach(WebViewWindow& window, WebMessageBridge& bridge) {
    m_window = &window;
    m_bridge = &bridge;
  }

  Response serve(std::string_view uri) override {
    auto path = asset_path_of(uri);
    if (!path) return {404, "Not Found", "text/plain; charset=utf-8", path.error()};
    const EmbeddedAsset* asset = find_asset(m_bundle, *path);
    if (!asset) return {404, "Not Found", "text/plain; charset=utf-8", "Not found: /" + *path};
    auto bytes = decompress_asset(*asset);
    if (!bytes) return {500, "Internal Server Error", "text/plain; charset=utf-8", bytes.error()};
    return {200, "OK", std::string(asset->mime_type), std::move(*bytes)};
  }
  bool may_show_in_frame(std::string_view uri) override { return may_navigate(uri, m_frame_origins); }
  void open_externally(std::string_view uri) override { vk::open_externally(std::string(uri)); }
  void on_message(std::string json) override {
    if (m_bridge) m_bridge->handle(json);
  }
  void on_first_load() override { m_start_mark.write(m_version); }
  void on_close_requested() override { begin_closing(); }
  void on_page_left() override {
    m_page_left = true;
    check_closed();
  }

  void begin_closing() {
    if (m_closing || !m_window) return;
    m_closing = true;
    m_mark = m_bridge ? m_bridge->mark() : 0;
    m_window->hide();
    m_window->after(kPageUnloadLimit, [this] { finish(); });
    m_window->navigate(L"about:blank");
  }

 private:
  void check_closed() {
    if (m_done) return;
    if (m_page_left && (!m_bridge || m_bridge->answered_all_since(m_mark))) {
      finish();
      return;
    }
    m_window->after(kCloseCheckInterval, [this] { check_closed(); });
  }
  void finish() {
    if (m_done) return;
    m_done = true;
    m_window->quit(0);
  }

  AssetBundle m_bundle;
  std::vector<std::string> m_frame_origins;
  StartMarkWin32& m_start_mark;
  std::string m_version;
  WebViewWindow* m_window = nullptr;
  WebMessageBridge* m_bridge = nullptr;
  bool m_closing = false;
  bool m_page_left = false;
  bool m_done = false;
  std::uint64_t m_mark = 0;
};

int fatal(const std::string& text) {
  std::fprintf(stderr, "varkhold-launcher: %s\n", text.c_str());
  return 1;
}

}  // namespace

int run_launcher_window(const WebView2Loader& loader, int, char**,
                        const std::function<void(std::string_view detail)>& view_failed) {
  StartMarkWin32 start_mark = StartMarkWin32::from_environment();
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fatal("cannot start COM");

  // The application, as on Linux: configuration, the three shared states (in AppState's order),
  // the desktop services, the settings store and the command registry. Once the window is up
  // they are never destroyed: the process ends straight from the message loop.
  const Config& config = compiled_config();
  const auto data_dir = platform::app_data_dir(config.identity.identifier);
  if (!data_dir) return fatal(data_dir.error());
  std::error_code error;
  const std::filesystem::path user_data = *data_dir / "webview";
  std::filesystem::create_directories(user_data, error);
  if (error) return fatal("cannot create " + user_data.string() + ": " + error.message());

  Registry registry = make_registry();
  AppState state;
  Runtime runtime;
  WorkTally tally;
  WebViewWindow* window_slot = nullptr;
  TaskbarProgress* taskbar_slot = nullptr;
  WebMessageEvents events(window_slot, tally, taskbar_slot);
  Win32Desktop desktop;
  desktop.set_host_version(loader.runtime_version());
  SettingsStores stores([&config] { return platform::app_data_dir(config.identity.identifier); });
  CommandContext context{config, state, runtime, events, desktop, stores, network_overrides_from_environment()};

  LauncherPage page(launcher_page_assets(), config.hosts.web_build_origins, start_mark, config.identity.version);
  ViewSettings settings{user_data,
                        platform::win32::widen(kAppScheme),
                        platform::win32::widen(kAppOrigin),
                        platform::win32::widen(std::string(kAppOrigin) + "/index.html"),
                        content_security_policy(config),
#ifdef VARKHOLD_DEV_BUILD
                        true
#else
                        false
#endif
  };
  const WindowLook look{config.window.title, config.window.width, config.window.height, config.window.min_width,
                        config.window.min_height};
  auto window = WebViewWindow::open(loader, look, std::move(settings), page,
                                    [&view_failed](HRESULT result) { view_failed(hresult_text(result)); });
  if (!window) return fatal(window.error());
  TaskbarProgress taskbar((*window)->handle());
  WebMessageBridge bridge(registry, context, **window, tally, taskbar);
  page.attach(**window, bridge);
  desktop.set_window((*window)->handle());
  desktop.set_close([&page] { page.begin_closing(); });
  window_slot = window->get();
  taskbar_slot = &taskbar;

  const int code = (*window)->run();
  // The window is closed and the page has unloaded. Commands may still run on the pools (a
  // download, a game's start-up watch); they must not hold the process, and a game the launcher
  // started keeps running. Every store save is already complete on disk.
  std::fflush(stdout);
  std::_Exit(code);
}

}  // namespace vk
