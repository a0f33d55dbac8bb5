#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vk {

/// Work handed to the GTK main loop from any thread, run there in the order it was posted.
/// Command answers and events share one queue, so the page sees a command's progress events
/// before its answer and every event in emission order.
class MainThreadQueue {
 public:
  MainThreadQueue() = default;
  /// Main thread only, once no other thread posts any more: a drain still waiting on the main
  /// loop is taken off it, so it never runs on a queue that is gone.
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  /// Runs `job` on the main loop soon (g_idle_add), after every job posted before it.
  void post(std::function<void()> job);

 private:
  static int drain(void* self);

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_jobs;
  unsigned m_drain_source = 0;  ///< the idle source of the drain to come, 0 when none is waiting
};

}  // namespace vk
