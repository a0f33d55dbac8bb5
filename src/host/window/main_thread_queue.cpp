/*
 * Hands jobs from any thread to the GLib main loop: post queues them under the mutex and schedules
 * at most one idle drain, which runs them in order.
 */
#include "host/window/main_thread_queue.h"

#include <glib.h>

namespace vk {

MainThreadQueue::~MainThreadQueue() {
  if (m_drain_source != 0) g_source_remove(m_drain_source);
}

void MainThreadQueue::post(std::function<void()> job) {
  std::lock_guard lock(m_mutex);
  m_jobs.push_back(std::move(job));
  if (m_drain_source == 0) m_drain_source = g_idle_add(&MainThreadQueue::drain, this);
}

int MainThreadQueue::drain(void* self) {
  auto* queue = static_cast<MainThreadQueue*>(self);
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(queue->m_mutex);
    jobs.swap(queue->m_jobs);
    // Cleared under the lock, so a post made while these jobs run schedules a fresh drain.
    queue->m_drain_source = 0;
  }
  for (auto& job : jobs) job();
  return G_SOURCE_REMOVE;
}

}  // namespace vk
