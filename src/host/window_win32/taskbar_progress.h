#pragma once
// The window's task-bar button shows how far the work under way has come (what the dock shows
// on Linux), through ITaskbarList3.
#include <windows.h>

#include <optional>

struct ITaskbarList3;

namespace vk {

class TaskbarProgress {
 public:
  /// For the button of `window`. Without the task bar's interface (no shell, Wine) nothing is shown.
  explicit TaskbarProgress(HWND window);
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  /// The share done (0..1), or none: the bar is hidden (window thread).
  void show(std::optional<double> share);

 private:
  HWND m_window;
  ITaskbarList3* m_taskbar = nullptr;
  std::optional<double> m_shown;
};

}  // namespace vk
