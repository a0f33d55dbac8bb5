#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace vk {

/// Threads that run posted jobs, started on demand up to a maximum; jobs beyond that wait in
/// order. The destructor waits for every posted job.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> job);

  /// Runs a job and hands its result (or its exception) back through a future.
  template <class F>
  auto run(F job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
  }

 private:
  void work();

  const std::size_t m_max_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_threads;
  std::size_t m_idle = 0;
  bool m_stopping = false;
};

/// The two pools of the program: tasks (command bodies) and blocking work (extraction, hashing,
/// the start-up watch), kept apart so blocking work never starves the tasks.
struct Runtime {
  WorkerPool tasks{32};
  WorkerPool blocking{64};
};

}  // namespace vk
