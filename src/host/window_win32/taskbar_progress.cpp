/*
 * Drives the window's task-bar progress through the shell's ITaskbarList3. The interface is
 * created once in the constructor and released in the destructor. If creation or HrInit fails, the
 * pointer stays null and show does nothing.
 */
#include "host/window_win32/taskbar_progress.h"

#include <shobjidl.h>

#include <algorithm>
#include <cmath>

namespace vk {

namespace {
// Shares from 0 to 1 are sent as whole thousandths, so 0.4567 becomes lround(456.7) = 457 out of
// 1000.
constexpr ULONGLONG kScale = 1000;
}

TaskbarProgress::TaskbarProgress(HWND window) : m_window(window) {
  if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&m_taskbar)))) {
    m_taskbar = nullptr;
    return;
  }
  if (FAILED(m_taskbar->HrInit())) {
    m_taskbar->Release();
    m_taskbar = nullptr;
  }
}

TaskbarProgress::~TaskbarProgress() {
  if (m_taskbar) m_taskbar->Release();
}

void TaskbarProgress::show(std::optional<double> share) {
  // Showing the same share again, or none again, makes no shell call. m_shown is updated before
  // the calls are made.
  if (!m_taskbar || share == m_shown) return;
  m_shown = share;
  if (!share) {
    m_taskbar->SetProgressState(m_window, TBPF_NOPROGRESS);
    return;
  }
  // Out-of-range shares are clamped, so 1.3 shows as a full bar and -0.2 as an empty one.
  const double clamped = std::clamp(*share, 0.0, 1.0);
  m_taskbar->SetProgressState(m_window, TBPF_NORMAL);
  m_taskbar->SetProgressValue(m_window, static_cast<ULONGLONG>(std::lround(clamped * kScale)), kScale);
}

}  // namespace vk
