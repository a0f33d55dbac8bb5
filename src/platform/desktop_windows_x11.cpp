// Top-level windows on X11, through XCB: every request answers its own error, so a window that
// vanishes in the middle of a pass is simply skipped, and nothing process-wide (such as Xlib's
// error handler, which the window toolkit owns) is touched.
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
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

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  if (!reply) return XCB_ATOM_NONE;
  return reply->atom;
}

ReplyPtr<xcb_get_property_reply_t> get_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                                xcb_atom_t type, std::uint32_t max_words) {
  if (property == XCB_ATOM_NONE) return nullptr;
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, max_words), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return nullptr;
  return reply;
}

std::vector<xcb_window_t> children_of(xcb_connection_t* c, xcb_window_t window) {
  ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

}  // namespace

struct Desktop::Connection {
  xcb_connection_t* c = nullptr;
  Atoms atoms;
  bool has_client_ids = false;  // the X-Resource extension can name a window's process
  std::vector<xcb_window_t> roots;

  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }

  bool has_wm_state(xcb_window_t window) const {
    return get_property(c, window, atoms.wm_state, XCB_GET_PROPERTY_TYPE_ANY, 0) != nullptr;
  }

  /// The application's own window behind a child of the root. Under a window manager the
  /// root's children are its frames and the application's window, marked with WM_STATE, sits
  /// inside one; without a window manager the child is the application's window itself.
  xcb_window_t client_window(xcb_window_t top) const {
    if (has_wm_state(top)) return top;
    for (xcb_window_t child : children_of(c, top)) {
      if (has_wm_state(child)) return child;
      for (xcb_window_t grandchild : children_of(c, child)) {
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
      ReplyPtr<xcb_res_query_client_ids_reply_t> reply(
          xcb_res_query_client_ids_reply(m.c, xcb_res_query_client_ids(m.c, 1, &spec), nullptr));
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
    auto pid = get_property(m.c, m_window, m.atoms.net_wm_pid, XCB_ATOM_CARDINAL, 1);
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
      return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
    }
    return std::nullopt;
  }

  bool is_visible() const override {
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m.c, xcb_get_window_attributes(m.c, m_window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  bool has_owner_window() const override {
    auto owner = get_property(m.c, m_window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    if (!owner || owner->format != 32 || xcb_get_property_value_length(owner.get()) != 4) return false;
    const xcb_window_t target = *static_cast<const xcb_window_t*>(xcb_get_property_value(owner.get()));
    // Transient for nothing or for the root means "for the whole application": no owner.
    return target != XCB_WINDOW_NONE && target != m_root;
  }

  bool is_tool_window() const override {
    auto types = get_property(m.c, m_window, m.atoms.net_wm_window_type, XCB_ATOM_ATOM, 32);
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
    auto property = get_property(m.c, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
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
    ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m.c, xcb_get_geometry(m.c, m_window), nullptr));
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

Desktop Desktop::connect() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return Desktop(nullptr);
  auto connection = std::make_unique<Connection>();
  connection->c = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(connection->c) != 0) return Desktop(nullptr);
  xcb_connection_t* c = connection->c;

  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    connection->roots.push_back(it.data->root);
  }
  Atoms& atoms = connection->atoms;
  atoms.wm_state = intern(c, "WM_STATE");
  atoms.net_wm_pid = intern(c, "_NET_WM_PID");
  atoms.net_wm_window_type = intern(c, "_NET_WM_WINDOW_TYPE");
  atoms.tool_types = {intern(c, "_NET_WM_WINDOW_TYPE_UTILITY"), intern(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                      intern(c, "_NET_WM_WINDOW_TYPE_DOCK"), intern(c, "_NET_WM_WINDOW_TYPE_SPLASH")};

  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
  if (extension != nullptr && extension->present != 0) {
    ReplyPtr<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    // Process ids arrived with version 1.2 of the extension.
    connection->has_client_ids =
        version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }
  return Desktop(std::move(connection));
}

void Desktop::for_each_top_level_window(const std::function<Visit(const TopLevelWindow&)>& visit) {
  if (!m_connection) return;
  Connection& connection = *m_connection;
  // A display that went away: nothing more is to be seen on it.
  if (xcb_connection_has_error(connection.c) != 0) return;
  for (xcb_window_t root : connection.roots) {
    for (xcb_window_t top : children_of(connection.c, root)) {
      const X11Window window(connection, root, connection.client_window(top));
      if (visit(window) == Visit::stop) return;
    }
  }
}

}  // namespace vk::platform
