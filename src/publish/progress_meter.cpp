/*
 * Reports byte progress from a thread of its own. The constructor turns automatic into terminal or
 * plain by isatty and starts the thread unless the style is quiet. run redraws every 250 ms until
 * m_stopping is set, and finish stops the thread and prints one final report at the full total.
 * The destructor stops the thread without a final report.
 */
#include "publish/progress_meter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vk::publish {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr std::size_t kBarWidth = 30;

std::string format_duration(double seconds) {
  // Rounds up to whole seconds: 75.2 s gives "1:16", and from one hour on the form changes, so
  // 3725 s gives "1h02m".
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  if (whole >= 3600) return fmt::format("{}h{:02}m", whole / 3600, whole % 3600 / 60);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

}  // namespace

std::string format_bytes(double bytes) {
  static constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Divides by 1024 until TiB is reached: 1536 gives "1.5 KiB", and 17 gives "17 B" without a
  // decimal.
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  return unit == 0 ? fmt::format("{:.0f} {}", bytes, units[unit]) : fmt::format("{:.1f} {}", bytes, units[unit]);
}

ProgressMeter::ProgressMeter(std::string label, std::uint64_t total, Style style, std::FILE* out)
    : m_label(std::move(label)), m_total(total), m_style(style), m_out(out) {
  if (m_style == Style::automatic) m_style = ::isatty(::fileno(out)) ? Style::terminal : Style::plain;
  if (m_style != Style::quiet) m_thread = std::thread([this] { run(); });
}

ProgressMeter::~ProgressMeter() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void ProgressMeter::finish() {
  {
    std::lock_guard lock(m_mutex);
    // A second call returns here, so the final report is printed once.
    if (m_stopping) return;
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_style == Style::quiet) return;
  m_done.store(m_total);
  report(true);
}

// wait_for returns false on each 250 ms timeout, which triggers a redraw, and true once m_stopping
// is set. The lock is released while it waits.
void ProgressMeter::run() {
  std::unique_lock lock(m_mutex);
  while (!m_wake.wait_for(lock, kRedrawInterval, [this] { return m_stopping; })) report(false);
}

void ProgressMeter::report(bool last) {
  const std::uint64_t done = std::min(m_done.load(std::memory_order_relaxed), m_total);
  // A total of zero counts as complete, which avoids a division by zero.
  const double fraction = m_total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(m_total);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  const std::string speed = format_bytes(rate) + "/s";

  if (m_style == Style::terminal) {
    const auto filled = static_cast<std::size_t>(fraction * kBarWidth);
    const std::string left = rate > 0 ? format_duration(static_cast<double>(m_total - done) / rate) : "--:--";
    // "\r" returns to the start of the line, and ESC [K clears what is left of an earlier, longer
    // line.
    fmt::print(m_out, "\r{} [{}{}] {:3.0f}%  {} of {}  {}  {} left\x1b[K", m_label, std::string(filled, '#'),
               std::string(kBarWidth - filled, '-'), fraction * 100, format_bytes(static_cast<double>(done)),
               format_bytes(static_cast<double>(m_total)), speed, left);
    if (last) fmt::print(m_out, "\n");
    std::fflush(m_out);
    return;
  }
  // A plain line appears only when the completed tenth changes (37% is tenth 3), and the 100% line
  // is left to finish.
  const int tenth = static_cast<int>(fraction * 10);
  if (!last && tenth == m_last_tenth) return;
  if (!last && tenth >= 10) return;  // the last line is finish()'s
  m_last_tenth = tenth;
  fmt::print(m_out, "{}: {:.0f}% ({} of {}, {})\n", m_label, last ? 100.0 : tenth * 10.0,
             format_bytes(static_cast<double>(done)), format_bytes(static_cast<double>(m_total)), speed);
  std::fflush(m_out);
}

}  // namespace vk::publish
