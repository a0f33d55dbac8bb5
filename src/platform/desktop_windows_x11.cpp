// Top-level windows on X11, through XCB: every request answers its own error, so a window that
// vanishes in the middle of a pass is simply skipped, and nothing process-wide (such as Xlib's
// error handler, which the window toolkit owns) is touched.
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply: waiting for a reply with a time limit

#include <poll.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/desktop_windows.h"

namespace vk::platform {

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using ReplyPtr = std::unique_ptr<T, FreeReply>;

struct Atoms {
  xcb_atom_t wm_state = XCB_ATOM_NONE;
  xcb_atom_t net_wm_pid = XCB_ATOM_NONE;
  xcb_atom_t net_wm_window_type = XCB_ATOM_NONE;
  /// Window types that make a tool window: utility, toolbar, dock, splash.
  std::array<xcb_atom_t, 4> tool_types{};
};

}  // namespace

struct Desktop::Connection {
  xcb_connection_t* c = nullptr;
  Deadline deadline = Deadline::max();
  /// The server missed the deadline once: nothing more is asked of it.
  mutable bool stalled = false;
  Atoms atoms;
  bool has_client_ids = false;  // the X-Resource extension can name a window's process
  std::vector<xcb_window_t> roots;

  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }

  /// The reply to a request, waited for until the deadline at most; null for an error, a lost
  /// connection or a server that did not answer in time. Unlike xcb's own reply functions this
  /// never blocks past the deadline.
  template <class T>
  ReplyPtr<T> reply(unsigned int sequence) const {
    if (stalled || xcb_connection_has_error(c) != 0) {
      xcb_discard_reply(c, sequence);
      return nullptr;
    }
    xcb_flush(c);
    while (true) {
      void* answer = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(c, sequence, &answer, &error) != 0) {
        std::free(error);
        return ReplyPtr<T>(static_cast<T*>(answer));
      }
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) {
        stalled = true;
        xcb_discard_reply(c, sequence);
        return nullptr;
      }
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<std::chrono::steady_clock::duration>(left, std::chrono::seconds(1)));
      pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&readable, 1, static_cast<int>(wait.count()));
    }
  }

  xcb_atom_t intern(std::string_view name) const {
    auto answer = reply<xcb_intern_atom_reply_t>(
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()).sequence);
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  ReplyPtr<xcb_get_property_reply_t> get_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                  std::uint32_t max_words) const {
    if (property == XCB_ATOM_NONE) return nullptr;
    auto answer = reply<xcb_get_property_reply_t>(xcb_get_property(c, 0, window, property, type, 0, max_words).sequence);
    if (!answer || answer->type == XCB_ATOM_NONE) return nullptr;
    return answer;
  }

  std::vector<xcb_window_t> children_of(xcb_window_t window) const {
    auto tree = reply<xcb_query_tree_reply_t>(xcb_query_tree(c, window).sequence);
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
  }

  bool has_wm_state(xcb_window_t window) const {
    return get_property(window, atoms.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 0) != nullptr;
  }

  /// The application's own window behind a child of the root. Under a window manager the
  /// root's children are its frames and the application's window, marked with WM_STATE, sits
  /// inside one; without a window manager the child is the application's window itself.
  xcb_window_t client_window(xcb_window_t top) const {
    if (has_wm_state(top)) return top;
    for (xcb_window_t child : children_of(top)) {
      if (has_wm_state(child)) return child;
      for (xcb_window_t grandchild : children_of(child)) {
        if (has_wm_state(grandchild)) return grandchild;
      }
    }
    return top;
  }
};

namespace {

class X11Window final : public TopLevelWindow {
 public:
  X11Window(const Desktop::Connection& connection, xcb_window_t root, xcb_window_t window)
      : m(connection), m_root(root), m_window(window) {}

  std::uint64_t handle() const override { return m_window; }

  std::optional<std::uint32_t> process_id() const override {
    if (m.has_client_ids) {
      xcb_res_client_id_spec_t spec{m_window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      auto reply = m.reply<xcb_res_query_client_ids_reply_t>(xcb_res_query_client_ids(m.c, 1, &spec).sequence);
      if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
          if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
              xcb_res_client_id_value_value_length(it.data) == 1) {
            return *xcb_res_client_id_value_value(it.data);
          }
        }
      }
    }
    // A client on another machine, or a server without the extension: the process id the
    // application announced itself.
    auto pid = m.get_property(m_window, m.atoms.net_wm_pid, XCB_ATOM_CARDINAL, 1);
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
      return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
    }
    return std::nullopt;
  }

  bool is_visible() const override {
    auto attributes = m.reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes(m.c, m_window).sequence);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  bool has_owner_window() const override {
    auto owner = m.get_property(m_window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    if (!owner || owner->format != 32 || xcb_get_property_value_length(owner.get()) != 4) return false;
    const xcb_window_t target = *static_cast<const xcb_window_t*>(xcb_get_property_value(owner.get()));
    // Transient for nothing or for the root means "for the whole application": no owner.
    return target != XCB_WINDOW_NONE && target != m_root;
  }

  bool is_tool_window() const override {
    auto types = m.get_property(m_window, m.atoms.net_wm_window_type, XCB_ATOM_ATOM, 32);
    if (!types || types->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(types.get())) / sizeof(xcb_atom_t);
    for (std::size_t i = 0; i < count; ++i) {
      for (xcb_atom_t tool : m.atoms.tool_types) {
        if (tool != XCB_ATOM_NONE && atoms[i] == tool) return true;
      }
    }
    return false;
  }

  Result<std::string> class_name() const override {
    // WM_CLASS holds two NUL-terminated strings, the instance name and then the class name.
    auto property = m.get_property(m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!property || property->format != 8) return fail("The window has no class name.");
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(property.get())),
                                 static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
    const auto end_of_instance = value.find('\0');
    if (end_of_instance == std::string_view::npos) return fail("The window's class name is malformed.");
    std::string_view name = value.substr(end_of_instance + 1);
    name = name.substr(0, name.find('\0'));
    return std::string(name);
  }

  Result<WindowSize> client_size() const override {
    auto geometry = m.reply<xcb_get_geometry_reply_t>(xcb_get_geometry(m.c, m_window).sequence);
    if (!geometry) return fail("The window's size cannot be read.");
    return WindowSize{geometry->width, geometry->height};
  }

 private:
  const Desktop::Connection& m;
  xcb_window_t m_root;
  xcb_window_t m_window;
};

}  // namespace

Desktop::Desktop(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
Desktop::~Desktop() = default;
Desktop::Desktop(Desktop&&) noexcept = default;
Desktop& Desktop::operator=(Desktop&&) noexcept = default;

namespace {

/// Sets up a connection: the handshake, the roots, the atoms and the X-Resource extension.
/// Blocking; run where a stalled server may keep it waiting.
std::unique_ptr<Desktop::Connection> set_up(const std::string& display, Desktop::Deadline deadline) {
  auto connection = std::make_unique<Desktop::Connection>();
  connection->deadline = deadline;
  connection->c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection->c) != 0) return nullptr;
  xcb_connection_t* c = connection->c;

  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    connection->roots.push_back(it.data->root);
  }
  Atoms& atoms = connection->atoms;
  atoms.wm_state = connection->intern("WM_STATE");
  atoms.net_wm_pid = connection->intern("_NET_WM_PID");
  atoms.net_wm_window_type = connection->intern("_NET_WM_WINDOW_TYPE");
  atoms.tool_types = {connection->intern("_NET_WM_WINDOW_TYPE_UTILITY"), connection->intern("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                      connection->intern("_NET_WM_WINDOW_TYPE_DOCK"), connection->intern("_NET_WM_WINDOW_TYPE_SPLASH")};

  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
  if (extension != nullptr && extension->present != 0) {
    auto version = connection->reply<xcb_res_query_version_reply_t>(xcb_res_query_version(c, 1, 2).sequence);
    // Process ids arrived with version 1.2 of the extension.
    connection->has_client_ids =
        version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }
  if (connection->stalled) return nullptr;
  return connection;
}

/// A set-up running on a thread of its own, which the caller may stop waiting for.
struct PendingSetUp {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool abandoned = false;
  std::unique_ptr<Desktop::Connection> connection;
};

}  // namespace

Desktop Desktop::connect(Deadline deadline) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return Desktop(nullptr);
  // xcb's handshake (and its extension query) wait on the server without a time limit. They
  // run on a thread of their own; should the server stall, that thread is left to end with
  // the connection whenever it does, and the desktop stays empty.
  auto pending = std::make_shared<PendingSetUp>();
  std::thread([pending, display = std::string(display), deadline] {
    auto connection = set_up(display, deadline);
    std::lock_guard lock(pending->mutex);
    if (pending->abandoned) return;
    pending->connection = std::move(connection);
    pending->done = true;
    pending->done_changed.notify_all();
  }).detach();

  std::unique_lock lock(pending->mutex);
  if (!pending->done_changed.wait_until(lock, deadline, [&] { return pending->done; })) {
    pending->abandoned = true;
    return Desktop(nullptr);
  }
  return Desktop(std::move(pending->connection));
}

void Desktop::for_each_top_level_window(const std::function<Visit(const TopLevelWindow&)>& visit) {
  if (!m_connection) return;
  Connection& connection = *m_connection;
  // A display that went away or stalled: nothing more is to be seen on it.
  if (xcb_connection_has_error(connection.c) != 0 || connection.stalled) return;
  for (xcb_window_t root : connection.roots) {
    for (xcb_window_t top : connection.children_of(root)) {
      const X11Window window(connection, root, connection.client_window(top));
      if (connection.stalled || visit(window) == Visit::stop) return;
    }
  }
}

}  // namespace vk::platform
