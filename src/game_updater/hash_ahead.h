#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "game_updater/targets.h"

namespace vk {

/// Hashes a known set of files on a few threads, largest first so that big files do not end up
/// queued behind each other on one thread, while the caller walks its own order and asks for
/// each digest when it needs it. A file nobody scheduled is hashed on the caller's thread.
/// Dropping the object stops the remaining work and waits for the threads.
class HashAhead {
 public:
  /// `threads` of 0 hashes everything on the caller's thread when asked. `hasher` is what
  /// computes a digest (hash_file_without_links when empty).
  explicit HashAhead(unsigned threads, FileHasher hasher = {});
  ~HashAhead();
  HashAhead(const HashAhead&) = delete;
  HashAhead& operator=(const HashAhead&) = delete;

  /// Adds a file (its size orders the work); only before start().
  void schedule(const std::filesystem::path& path, std::uint64_t size);
  void start();

  /// The digest (or hashing failure) of a file, as the hasher gives it.
  Result<std::string> hash(const std::filesystem::path& path);

 private:
  struct Job {
    std::uint64_t size = 0;
    bool started = false;
    bool done = false;
    Result<std::string> digest = fail(std::string());
  };
  void work();

  unsigned m_threads;
  FileHasher m_hasher;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::filesystem::path, Job> m_jobs;
  std::vector<std::map<std::filesystem::path, Job>::iterator> m_queue;  ///< largest first
  std::size_t m_next = 0;
  bool m_stopping = false;
  std::vector<std::jthread> m_workers;
};

}  // namespace vk
