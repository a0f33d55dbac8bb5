#pragma once
// The main window on Windows: a Win32 top-level window holding one WebView2 view on the page.
#include <windows.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "base/result.h"
#include "host/window_win32/com.h"
#include "host/window_win32/webview2_runtime.h"

namespace vk {

/// The window's title and sizes, in logical pixels (scaled by the monitor's DPI).
struct WindowLook {
  std::string title;
  int width = 1100;
  int height = 700;
  int min_width = 800;
  int min_height = 600;
};

/// What the window asks of the application. Every call comes on the window's thread.
class PageHost {
 public:
  virtual ~PageHost() = default;

  struct Response {
    int status = 200;
    std::string status_text = "OK";
    std::string mime_type;
    std::string body;
  };
  /// A request for an address under the page's own origin.
  virtual Response serve(std::string_view uri) = 0;
  /// Whether a frame may show this address (the main document never leaves the page's origin).
  virtual bool may_show_in_frame(std::string_view uri) = 0;
  /// A link or window.open the player asked for: hand it to the system if it may leave.
  virtual void open_externally(std::string_view uri) = 0;
  /// A web message from the page, as JSON text.
  virtual void on_message(std::string json) = 0;
  /// The page's first document has loaded.
  virtual void on_first_load() = 0;
  /// The player asked to close the window (its close button, Alt+F4, the task bar).
  virtual void on_close_requested() = 0;
  /// The view has left the page for about:blank (closing): the page's unload listeners have run.
  virtual void on_page_left() = 0;
};

/// Where and how the view runs.
struct ViewSettings {
  std::filesystem::path user_data_folder;  ///< the view's profile: local storage, caches
  std::wstring scheme;                     ///< the page's own scheme ("varkhold")
  std::wstring origin;                     ///< its one origin ("varkhold://app")
  std::wstring start_url;                  ///< the first document ("varkhold://app/index.html")
  std::string content_security_policy;     ///< sent with every answer of the page's origin
  bool developer_tools = false;
};

class WebViewWindow {
 public:
  /// Shows the window and starts making its view; the view arrives while the message loop
  /// runs. When it cannot be made, `failed` is told the error code and the loop ends with 6.
  static Result<std::unique_ptr<WebViewWindow>> open(const WebView2Loader& loader, const WindowLook& look,
                                                     ViewSettings settings, PageHost& host,
                                                     std::function<void(HRESULT)> failed);
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  HWND handle() const { return m_window; }

  /// Runs `work` on the window's thread (from any thread), in the order posted.
  void post_to_window_thread(std::function<void()> work);
  /// Runs `work` on the window's thread once `delay` has passed.
  void after(std::chrono::milliseconds delay, std::function<void()> work);
  /// Sends a web message (JSON text) to the page (window thread). Dropped while there is no view.
  void post_json(const std::string& json);
  /// Navigates the view (window thread): closing goes to about:blank so the page unloads.
  void navigate(const std::wstring& url);
  /// Hides the window at once (window thread); the process may still finish its work.
  void hide();
  /// Runs the message loop until `quit`; answers its code.
  int run();
  /// Ends the message loop (window thread).
  void quit(int code);

 private:
  WebViewWindow(const WindowLook& look, ViewSettings settings, PageHost& host, std::function<void(HRESULT)> failed);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT configure_view();
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  void fit_view();
  void give_up(HRESULT result);
  void run_posted();

  WindowLook m_look;
  ViewSettings m_settings;
  PageHost& m_host;
  std::function<void(HRESULT)> m_failed;
  HWND m_window = nullptr;
  com::Ref<ICoreWebView2Environment> m_environment;
  com::Ref<ICoreWebView2Controller> m_controller;
  com::Ref<ICoreWebView2> m_view;
  bool m_first_load_done = false;
  bool m_failed_already = false;
  std::mutex m_posted_mutex;
  std::deque<std::function<void()>> m_posted;
};

/// An error code as the player's box shows it ("0x80070005").
std::string hresult_text(HRESULT result);

}  // namespace vk
