#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace vk::platform {

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

/// One top-level window during one enumeration pass. Each property is asked of the window
/// system when it is read, so a caller that stops early pays only for what it looked at.
class TopLevelWindow {
 public:
  virtual ~TopLevelWindow() = default;

  /// The window system's identifier of the window.
  virtual std::uint64_t handle() const = 0;

  /// The process that owns the window, when the window system can tell.
  virtual std::optional<std::uint32_t> process_id() const = 0;
  /// Mapped and shown on screen (not hidden, not minimised away).
  virtual bool is_visible() const = 0;
  /// Belongs to another window: a dialog or pop-up of that window.
  virtual bool has_owner_window() const = 0;
  /// A palette, toolbar, dock or splash window rather than an application window.
  virtual bool is_tool_window() const = 0;
  /// The window's class name; a failure when the window has none or it cannot be read.
  virtual Result<std::string> class_name() const = 0;
  /// The size of the window's content area.
  virtual Result<WindowSize> client_size() const = 0;
};

enum class Visit { next, stop };

/// A connection to the desktop's window system, kept for several enumeration passes. When no
/// window system can be reached the desktop is empty: every pass sees no window.
class Desktop {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  /// Connects to the display named by the environment (DISPLAY on X11). Nothing waits on the
  /// window system past `deadline`: a server that has not answered by then (one that stalled)
  /// leaves the desktop empty, now or in the middle of a later pass, and for good.
  static Desktop connect(Deadline deadline = Deadline::max());
  ~Desktop();
  Desktop(Desktop&&) noexcept;
  Desktop& operator=(Desktop&&) noexcept;

  bool connected() const { return m_connection != nullptr; }

  /// Calls `visit` for each top-level window until it answers Visit::stop. Windows that
  /// vanish during the pass are passed over; a pass that reaches the deadline ends there.
  void for_each_top_level_window(const std::function<Visit(const TopLevelWindow&)>& visit);

  struct Connection;

 private:
  explicit Desktop(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> m_connection;
};

}  // namespace vk::platform
