#include "base/worker_pool.h"

namespace vk {

WorkerPool::WorkerPool(std::size_t max_threads) : m_max_threads(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void WorkerPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // Start another thread when nobody is free to take the job and there is room.
    if (m_idle < m_jobs.size() && m_threads.size() < m_max_threads) {
      m_threads.emplace_back([this] { work(); });
    }
  }
  m_wake.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(m_mutex);
  while (true) {
    ++m_idle;
    m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
    --m_idle;
    if (m_jobs.empty()) return;  // stopping, and nothing left to do
    auto job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace vk
