// Top-level windows on Windows: one EnumWindows pass collects the handles, then each window is
// asked only what the caller reads. A window that closes meanwhile answers nothing and is
// passed over.
#include <windows.h>

#include <vector>

#include "platform/desktop_windows.h"
#include "platform/win32_text.h"

namespace vk::platform {

// On Windows the connection holds only the deadline; connect always builds one, so connected() is
// true here.
struct Desktop::Connection {
  Deadline deadline = Deadline::max();
};

namespace {

class Win32Window final : public TopLevelWindow {
 public:
  explicit Win32Window(HWND window) : m_window(window) {}

  // The HWND's pointer value, widened through uintptr_t, is the handle.
  std::uint64_t handle() const override { return reinterpret_cast<std::uintptr_t>(m_window); }

  std::optional<std::uint32_t> process_id() const override {
    DWORD pid = 0;
    // A zero return means the window is gone; a pid of 0 is also reported as unknown.
    if (::GetWindowThreadProcessId(m_window, &pid) == 0 || pid == 0) return std::nullopt;
    return pid;
  }

  // A minimised window counts as not visible, even while it is still shown in the taskbar.
  bool is_visible() const override { return ::IsWindowVisible(m_window) != FALSE && ::IsIconic(m_window) == FALSE; }

  bool has_owner_window() const override { return ::GetWindow(m_window, GW_OWNER) != nullptr; }

  bool is_tool_window() const override {
    return (static_cast<DWORD>(::GetWindowLongPtrW(m_window, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
  }

  Result<std::string> class_name() const override {
    // 256 characters plus the terminating NUL that GetClassNameW writes.
    wchar_t name[257] = {};  // class names are at most 256 characters
    const int length = ::GetClassNameW(m_window, name, 257);
    if (length <= 0) return fail("The window has no class name");
    return win32::narrow(std::wstring_view(name, static_cast<std::size_t>(length)));
  }

  Result<WindowSize> client_size() const override {
    RECT client{};
    if (!::GetClientRect(m_window, &client)) return fail("The window's client area cannot be read");
    // Clamped at 0 before the cast, so that a negative extent cannot wrap to a huge unsigned size.
    return WindowSize{static_cast<std::uint32_t>(std::max(0L, client.right - client.left)),
                      static_cast<std::uint32_t>(std::max(0L, client.bottom - client.top))};
  }

 private:
  HWND m_window;
};

// The EnumWindows callback: LPARAM carries the vector, and TRUE asks for the next window.
BOOL CALLBACK collect(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

}  // namespace

Desktop::Desktop(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
Desktop::~Desktop() = default;
Desktop::Desktop(Desktop&&) noexcept = default;
Desktop& Desktop::operator=(Desktop&&) noexcept = default;

Desktop Desktop::connect(Deadline deadline) {
  auto connection = std::make_unique<Connection>();
  connection->deadline = deadline;
  return Desktop(std::move(connection));
}

// Every handle is collected first and then visited; the deadline is checked only between visits,
// never during EnumWindows. A deadline of now yields zero visits, and IsWindow skips handles
// closed since collection.
void Desktop::for_each_top_level_window(const std::function<Visit(const TopLevelWindow&)>& visit) {
  if (!m_connection) return;
  std::vector<HWND> windows;
  ::EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (std::chrono::steady_clock::now() >= m_connection->deadline) return;
    if (!::IsWindow(window)) continue;
    // The window object is a temporary that lives only for this call, so a visitor must not keep
    // the reference.
    if (visit(Win32Window(window)) == Visit::stop) return;
  }
}

}  // namespace vk::platform
