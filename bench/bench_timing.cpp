/*
 * Times benchmark runs and compares several ways of doing the same job. time_once gives wall
 * seconds, and measure_once adds CPU seconds from getrusage, counting this process and the
 * children it has waited for, so shell pipelines started through shell are charged to their
 * contender. compare runs the contenders in alternating rounds, calling each untimed prepare just
 * before its timed run. It then prints medians, throughput and ratios against the first contender.
 * quoted builds the words those shell commands need.
 */
#include "bench_timing.h"

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vk::bench {

// steady_clock is monotonic, so clock adjustments during a run cannot distort the result.
double time_once(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {

// RUSAGE_CHILDREN covers only children that have ended and been waited for; a child still running
// adds nothing yet.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  // For example, 2 s and 500000 µs give 2.5 s.
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpu_now() { return cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN); }

}  // namespace

Cost measure_once(const std::function<void()>& run) {
  // std::system waits for its shell, so a command's CPU shows up in the children's total by the
  // second reading.
  const double cpu_before = cpu_now();
  const double wall = time_once(run);
  return {wall, cpu_now() - cpu_before};
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void compare(const std::string& title, std::vector<Contender> contenders, int rounds, double bytes) {
  std::vector<std::vector<double>> walls(contenders.size());
  std::vector<std::vector<double>> cpus(contenders.size());
  double load[3] = {};
  getloadavg(load, 3);
  const double load_before = load[0];
  // Rounds are the outer loop, so every contender runs once per round and a slow spell hits each
  // of them.
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      if (contenders[i].prepare) contenders[i].prepare();
      const Cost cost = measure_once(contenders[i].run);
      walls[i].push_back(cost.wall);
      cpus[i].push_back(cost.cpu);
    }
  }
  getloadavg(load, 3);
  // With an even count this takes the upper of the two middle values: for 4 samples, sorted index
  // 2.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  fmt::print("{} ({} alternating rounds, medians; load average {:.2f} before, {:.2f} after)\n", title, rounds,
             load_before, load[0]);
  const double ours = median(walls[0]);
  const double ours_cpu = median(cpus[0]);
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    const double m = median(walls[i]);
    const double c = median(cpus[i]);
    // Throughput is bytes over median seconds in MiB: 1 GiB in 2 s gives 512 MiB/s.
    fmt::print("  {:<40} {:7.3f} s  {:7.1f} MiB/s  cpu {:6.3f} s", contenders[i].name, m, bytes / m / (1 << 20), c);
    // A wall ratio below 1 means the first contender was faster; a zero CPU median prints 0
    // instead of dividing by zero.
    if (i > 0) fmt::print("  ours / this: wall {:.2f}, cpu {:.2f}", ours / m, c > 0 ? ours_cpu / c : 0.0);
    fmt::print("\n");
  }
}

}  // namespace vk::bench
