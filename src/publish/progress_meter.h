#pragma once

// Progress of a long publishing step on standard error: on a terminal one line redrawn in place
// with a bar, the rate and the time left; otherwise a plain line at every tenth of the work, so
// logs of automated builds stay short and readable.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace vk::publish {

class ProgressMeter {
 public:
  enum class Style { automatic, terminal, plain, quiet };

  /// Starts reporting `label` over `total` bytes; the reports come from a thread of its own, so
  /// workers only add to a counter.
  ProgressMeter(std::string label, std::uint64_t total, Style style = Style::automatic, std::FILE* out = stderr);
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void advance(std::uint64_t bytes) { m_done.fetch_add(bytes, std::memory_order_relaxed); }
  void set(std::uint64_t bytes) { m_done.store(bytes, std::memory_order_relaxed); }

  /// Reports the end (the whole total) and stops the reporting thread.
  void finish();

 private:
  void run();
  void report(bool last);

  std::string m_label;
  std::uint64_t m_total;
  Style m_style;
  std::FILE* m_out;
  std::atomic<std::uint64_t> m_done{0};
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
  int m_last_tenth = -1;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_thread;
};

/// "1.5 GiB", "312 KiB", "17 B".
std::string format_bytes(double bytes);

}  // namespace vk::publish
