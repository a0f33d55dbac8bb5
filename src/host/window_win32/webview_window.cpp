/*
 * Hosts the page in a Win32 window through WebView2. open registers the window class, creates and
 * sizes the window, then starts the asynchronous chain environment → controller → view.
 * on_environment and on_controller carry that chain on, and configure_view wires the view's events
 * to the PageHost. Any failure along the chain goes through give_up, which reports once and quits
 * the message loop that run drives. Work from other threads is queued under a mutex and run on the
 * window thread when kRunPosted arrives.
 */
#include "host/window_win32/webview_window.h"

#include <fmt/format.h>
#include <shlwapi.h>

#include <cstdio>
#include <cwctype>
#include <thread>

#include "host/window_win32/environment_options.h"
#include "platform/win32_text.h"

namespace vk {

namespace {

using platform::win32::narrow;
using platform::win32::widen;

constexpr wchar_t kWindowClass[] = L"VarkholdLauncherWindow";
// A private message in the WM_APP range, so it cannot clash with system messages; it only means
// "run the queue".
constexpr UINT kRunPosted = WM_APP + 1;

/// A client size in logical pixels as the outer size of a window at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  // The logical size is scaled to the dpi, then the frame and caption for that dpi are added.
  // Example: 960×600 at 144 dpi gives MulDiv(960, 144, 96) = 1440, so the client area is 1440×900
  // before the frame is added.
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  ::AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    // Each character is lowered on both sides, and only the length of `start` is compared.
    if (std::towlower(text[i]) != std::towlower(start[i])) return false;
  }
  return true;
}

/// Whether a URI is the page's own origin: "<origin>/…" exactly (never "<origin>.evil/…").
bool is_page_uri(std::wstring_view uri, std::wstring_view origin) {
  // The character after the origin must be '/' or the URI must end there. So "<origin>" and
  // "<origin>/index.html" pass, while "<origin>x/…" fails on the 'x'.
  return starts_with_ignoring_case(uri, origin) && (uri.size() == origin.size() || uri[origin.size()] == L'/');
}

std::string error_code(HRESULT result) {
  char text[16];
  // The HRESULT is printed as eight upper-case hex digits, such as "0x80070005". That is ten
  // characters plus the terminator, which fits in 16.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::open(const WebView2Loader& loader, const WindowLook& look,
                                                           ViewSettings settings, PageHost& host,
                                                           std::function<void(HRESULT)> failed) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &WebViewWindow::window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  // An already registered class is accepted, so opening a second window in the same process still
  // works.
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail(fmt::format("cannot register the window class (os error {})", ::GetLastError()));
  }

  // The object exists before the window so that window_procedure can store it at WM_NCCREATE and
  // set m_window there. That is why the check below tests m_window instead of CreateWindowExW's
  // result.
  std::unique_ptr<WebViewWindow> self(new WebViewWindow(look, std::move(settings), host, std::move(failed)));
  // The window is sized for the system dpi first, because the monitor it lands on is only known
  // once it exists.
  const SIZE size = outer_size(look.width, look.height, ::GetDpiForSystem());
  const std::wstring title = widen(look.title);
  ::CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                    size.cy, nullptr, nullptr, instance, self.get());
  if (!self->m_window) return fail(fmt::format("cannot create the window (os error {})", ::GetLastError()));
  // The window may have opened on a monitor with another scale than the system's.
  const UINT dpi = ::GetDpiForWindow(self->m_window);
  // The window is only resized when its own dpi differs. Example: system 96 and monitor 144 resize
  // to outer_size at 144.
  if (dpi != ::GetDpiForSystem()) {
    const SIZE scaled = outer_size(look.width, look.height, dpi);
    ::SetWindowPos(self->m_window, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(self->m_window, SW_SHOWNORMAL);
  ::UpdateWindow(self->m_window);

  // The completion handler captures the raw pointer. The unique_ptr itself is handed back to the
  // caller below.
  WebViewWindow* window = self.get();
  const std::wstring user_data = self->m_settings.user_data_folder.wstring();
  const auto options = environment_options(self->m_settings.scheme, self->m_settings.origin);
  const auto completed = com::handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [window](HRESULT result, ICoreWebView2Environment* environment) {
        return window->on_environment(result, environment);
      });
  // The null browser folder selects the installed runtime. This call only starts creation; its
  // result comes later to on_environment.
  const HRESULT started = loader.create_environment()(nullptr, user_data.c_str(), options.get(), completed.get());
  // An immediate failure still returns the window. give_up has already posted quit code 6, so the
  // caller's run ends with 6.
  if (FAILED(started)) self->give_up(started);
  return self;
}

WebViewWindow::WebViewWindow(const WindowLook& look, ViewSettings settings, PageHost& host,
                             std::function<void(HRESULT)> failed)
    : m_look(look), m_settings(std::move(settings)), m_host(host), m_failed(std::move(failed)) {}

WebViewWindow::~WebViewWindow() {
  // The controller is closed before the window that parents it is destroyed.
  if (m_controller) m_controller->Close();
  if (m_window) ::DestroyWindow(m_window);
}

LRESULT CALLBACK WebViewWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, find no stored pointer
  // and go to DefWindowProcW below.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<WebViewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->m_window = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WebViewWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT WebViewWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The minimum size is the page's (logical pixels), at this monitor's scale.
      const SIZE minimum = outer_size(m_look.min_width, m_look.min_height, ::GetDpiForWindow(m_window));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_view();
      // The view is made invisible while the window is minimized and visible again on any other
      // size change.
      if (m_controller) m_controller->put_IsVisible(wparam != SIZE_MINIMIZED);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // This case breaks instead of returning, so DefWindowProcW still handles the move after
      // WebView2 is told of it.
      if (m_controller) m_controller->NotifyParentWindowPositionChanged();
      break;
    case WM_CLOSE:
      // WM_CLOSE never reaches DefWindowProcW, so the window is not destroyed here; the host
      // decides what closing does.
      m_host.on_close_requested();
      return 0;
    case kRunPosted:
      run_posted();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(m_window, message, wparam, lparam);
}

HRESULT WebViewWindow::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    // A success code with a null environment still counts as a failure and is reported as E_FAIL.
    give_up(FAILED(result) ? result : E_FAIL);
    return S_OK;
  }
  // The environment is kept because on_resource_requested needs it to build responses.
  m_environment = com::Ref<ICoreWebView2Environment>::share(environment);
  WebViewWindow* window = this;
  const auto completed = com::handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [window](HRESULT created, ICoreWebView2Controller* controller) { return window->on_controller(created, controller); });
  const HRESULT started = environment->CreateCoreWebView2Controller(m_window, completed.get());
  if (FAILED(started)) give_up(started);
  return S_OK;
}

HRESULT WebViewWindow::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    give_up(FAILED(result) ? result : E_FAIL);
    return S_OK;
  }
  m_controller = com::Ref<ICoreWebView2Controller>::share(controller);
  // The rest of the class checks m_view before using it, so a view that was never fetched makes
  // post_json and navigate do nothing.
  const HRESULT view = controller->get_CoreWebView2(m_view.put());
  if (FAILED(view) || !m_view) {
    give_up(FAILED(view) ? view : E_FAIL);
    return S_OK;
  }
  // The view is fitted to the client area before the first navigation, because WM_SIZE may have
  // come before the controller existed.
  fit_view();
  const HRESULT configured = configure_view();
  if (FAILED(configured)) {
    give_up(configured);
    return S_OK;
  }
  // The start URL is only opened after every handler is registered, so even the first request is
  // answered by the host and checked.
  const HRESULT navigated = m_view->Navigate(m_settings.start_url.c_str());
  if (FAILED(navigated)) give_up(navigated);
  return S_OK;
}

HRESULT WebViewWindow::configure_view() {
  com::Ref<ICoreWebView2Settings> settings;
  HRESULT result = m_view->get_Settings(settings.put());
  if (FAILED(result)) return result;
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  // Developer tools and the default context menus are switched together by one setting.
  settings->put_AreDevToolsEnabled(m_settings.developer_tools ? TRUE : FALSE);
  settings->put_AreDefaultContextMenusEnabled(m_settings.developer_tools ? TRUE : FALSE);

  // The page's own origin is answered from the embedded files, never from the network.
  const std::wstring filter = m_settings.origin + L"/*";
  // The filter sends every request under the origin, of every resource kind, to
  // on_resource_requested.
  result = m_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  // One token variable is reused for every registration, and its value is not kept.
  EventRegistrationToken token{};
  WebViewWindow* self = this;
  m_view->add_WebResourceRequested(
      com::handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return self->on_resource_requested(args);
          })
          .get(),
      &token);

  // The main document never leaves the page's origin (about:blank is where closing goes).
  m_view->add_NavigationStarting(
      com::handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR raw = nullptr;
            args->get_Uri(&raw);
            const std::wstring uri = com::take_string(raw);
            // Example: "<origin>/settings" goes on, a URI of another host is cancelled, and
            // about:blank is let through.
            if (!is_page_uri(uri, self->m_settings.origin) && uri != L"about:blank") args->put_Cancel(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  // Frames: an empty frame, the page's origin or a season's web build.
  m_view->add_FrameNavigationStarting(
      com::handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR raw = nullptr;
            args->get_Uri(&raw);
            const std::string uri = narrow(com::take_string(raw));
            // The host alone decides frames, given the narrow URI.
            if (!self->m_host.may_show_in_frame(uri)) args->put_Cancel(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  // No second window: a link or window.open the player asked for goes to the system's handler.
  m_view->add_NewWindowRequested(
      com::handler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Marking each request handled keeps WebView2 from opening a window of its own. Only
            // requests the player started reach open_externally; the others are dropped.
            args->put_Handled(TRUE);
            BOOL by_player = FALSE;
            args->get_IsUserInitiated(&by_player);
            LPWSTR raw = nullptr;
            args->get_Uri(&raw);
            const std::string uri = narrow(com::take_string(raw));
            if (by_player) self->m_host.open_externally(uri);
            return S_OK;
          })
          .get(),
      &token);
  // The page needs no camera, microphone, location, notifications or clipboard reading.
  m_view->add_PermissionRequested(
      com::handler<ICoreWebView2PermissionRequestedEventHandler>(
          IID_ICoreWebView2PermissionRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            // Every permission kind is denied, without asking the player.
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .get(),
      &token);
  // The bridge: only the page's own documents may talk to the launcher.
  m_view->add_WebMessageReceived(
      com::handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR raw = nullptr;
            args->get_Source(&raw);
            // The sender's source is checked on every message, so messages from other origins are
            // dropped without an answer.
            if (!is_page_uri(com::take_string(raw), self->m_settings.origin)) return S_OK;
            raw = nullptr;
            if (FAILED(args->get_WebMessageAsJson(&raw))) return S_OK;
            // The message's JSON text goes to the host as a narrow string.
            self->m_host.on_message(narrow(com::take_string(raw)));
            return S_OK;
          })
          .get(),
      &token);
  m_view->add_NavigationCompleted(
      com::handler<ICoreWebView2NavigationCompletedEventHandler>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            BOOL success = FALSE;
            args->get_IsSuccess(&success);
            LPWSTR raw = nullptr;
            // The view's current source, not the event's arguments, decides which page just
            // finished.
            self->m_view->get_Source(&raw);
            // Leaving for about:blank is reported to the host whether or not that navigation
            // succeeded, and never counts as the first load.
            if (com::take_string(raw) == L"about:blank") {
              self->m_host.on_page_left();
              return S_OK;
            }
            // m_first_load_done makes on_first_load fire once. A failed first navigation does not
            // set it, so a later successful one still does.
            if (success && !self->m_first_load_done) {
              self->m_first_load_done = true;
              self->m_host.on_first_load();
            }
            return S_OK;
          })
          .get(),
      &token);
  return S_OK;
}

HRESULT WebViewWindow::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  com::Ref<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw = nullptr;
  request->get_Uri(&raw);
  const std::wstring uri = com::take_string(raw);
  // A request for another origin gets no response from here and goes its usual way.
  if (!is_page_uri(uri, m_settings.origin)) return S_OK;

  const PageHost::Response answer = m_host.serve(narrow(uri));
  // Every answer of the page's origin carries the content-security policy, errors included.
  std::string headers = "Content-Security-Policy: " + m_settings.content_security_policy +
                        "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store";
  // Content-Type is put first, and only when the host named a type; the policy headers are always
  // there.
  if (!answer.mime_type.empty()) headers = "Content-Type: " + answer.mime_type + "\r\n" + headers;
  com::Ref<IStream> content = com::Ref<IStream>::adopt(::SHCreateMemStream(
      reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  com::Ref<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = m_environment->CreateWebResourceResponse(content.get(), answer.status,
                                                                widen(answer.status_text).c_str(),
                                                                widen(headers).c_str(), response.put());
  // When the response cannot be built, the request is left without an answer from the host.
  if (SUCCEEDED(made)) args->put_Response(response.get());
  return S_OK;
}

void WebViewWindow::fit_view() {
  if (!m_controller) return;
  RECT bounds{};
  ::GetClientRect(m_window, &bounds);
  m_controller->put_Bounds(bounds);
}

void WebViewWindow::give_up(HRESULT result) {
  // Only the first failure is reported and quits; later failures in the chain are ignored.
  if (m_failed_already) return;
  m_failed_already = true;
  ::ShowWindow(m_window, SW_HIDE);
  if (m_failed) m_failed(result);
  // Quit code 6 is posted, so run returns 6 once the queue reaches WM_QUIT.
  quit(6);
}

void WebViewWindow::post_to_window_thread(std::function<void()> work) {
  {
    std::lock_guard lock(m_posted_mutex);
    // Any thread may queue work. The posted message only wakes the window thread, which runs it.
    m_posted.push_back(std::move(work));
  }
  ::PostMessageW(m_window, kRunPosted, 0, 0);
}

void WebViewWindow::after(std::chrono::milliseconds delay, std::function<void()> work) {
  // Each call starts its own thread that sleeps for the delay and then queues the work, so the
  // work itself always runs on the window thread.
  std::thread([this, delay, work = std::move(work)]() mutable {
    std::this_thread::sleep_for(delay);
    post_to_window_thread(std::move(work));
  }).detach();
}

// Items are taken one at a time under the lock and run without it. Work may therefore queue more
// work, and items added meanwhile run in the same pass.
void WebViewWindow::run_posted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(m_posted_mutex);
      if (m_posted.empty()) return;
      work = std::move(m_posted.front());
      m_posted.pop_front();
    }
    work();
  }
}

void WebViewWindow::post_json(const std::string& json) {
  // A message sent before the view exists is dropped.
  if (m_view) m_view->PostWebMessageAsJson(widen(json).c_str());
}

void WebViewWindow::navigate(const std::wstring& url) {
  if (m_view) m_view->Navigate(url.c_str());
}

void WebViewWindow::hide() { ::ShowWindow(m_window, SW_HIDE); }

int WebViewWindow::run() {
  MSG message;
  BOOL got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
    // GetMessageW answers -1 on error, which becomes exit code 1. A zero ends the loop at WM_QUIT,
    // whose wParam is the code given to quit.
    if (got == -1) return 1;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void WebViewWindow::quit(int code) { ::PostQuitMessage(code); }

std::string hresult_text(HRESULT result) { return error_code(result); }

}  // namespace vk
