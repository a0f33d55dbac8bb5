/*
 * Implements HashAhead. schedule() fills a path-keyed map and a queue of iterators into it;
 * start() sorts the queue by size and launches workers that share one cursor. hash() waits for a
 * worker's digest, computes an unclaimed one itself, or hashes an unscheduled path directly. One
 * mutex guards the flags, digests, cursor and stop flag, and the condition variable wakes waiters
 * whenever a digest lands.
 */
#include "game_updater/hash_ahead.h"

#include <algorithm>

#include "game_updater/targets.h"

namespace vk {

HashAhead::HashAhead(unsigned threads, FileHasher hasher)
    : m_threads(threads), m_hasher(hasher ? std::move(hasher) : FileHasher(hash_file_without_links)) {}

HashAhead::~HashAhead() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  // m_stopping makes each worker leave its loop after its current file, so the join waits for one
  // file per thread at most.
  m_workers.clear();  // joins
}

void HashAhead::schedule(const std::filesystem::path& path, std::uint64_t size) {
  auto [it, added] = m_jobs.try_emplace(path);
  if (added) {
    it->second.size = size;
    m_queue.push_back(it);
  }
}

void HashAhead::start() {
  std::ranges::stable_sort(m_queue, [](auto a, auto b) { return a->second.size > b->second.size; });
  const std::size_t threads = std::min<std::size_t>(m_threads, m_queue.size());
  for (std::size_t i = 0; i < threads; ++i) m_workers.emplace_back([this] { work(); });
}

void HashAhead::work() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping && m_next < m_queue.size()) {
    auto it = m_queue[m_next++];
    // Skips a file that hash() already claimed on the caller's thread.
    if (it->second.started) continue;
    it->second.started = true;
    lock.unlock();
    auto digest = m_hasher(it->first);
    lock.lock();
    it->second.digest = std::move(digest);
    it->second.done = true;
    m_changed.notify_all();
  }
}

Result<std::string> HashAhead::hash(const std::filesystem::path& path) {
  std::unique_lock lock(m_mutex);
  auto it = m_jobs.find(path);
  if (it == m_jobs.end()) {
    lock.unlock();
    return m_hasher(path);
  }
  Job& job = it->second;
  if (!job.started) {
    // Not reached by the threads yet: do it here rather than wait.
    job.started = true;
    lock.unlock();
    auto digest = m_hasher(path);
    lock.lock();
    job.digest = std::move(digest);
    job.done = true;
    m_changed.notify_all();
  }
  m_changed.wait(lock, [&job] { return job.done; });
  return job.digest;
}

}  // namespace vk
