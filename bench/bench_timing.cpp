#include "bench_timing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vk::bench {

double time_once(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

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
  std::vector<std::vector<double>> times(contenders.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      if (contenders[i].prepare) contenders[i].prepare();
      times[i].push_back(time_once(contenders[i].run));
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  fmt::print("{} ({} rounds, medians)\n", title, rounds);
  const double ours = median(times[0]);
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    const double m = median(times[i]);
    fmt::print("  {:<44} {:7.3f} s  {:7.1f} MiB/s", contenders[i].name, m, bytes / m / (1 << 20));
    if (i > 0) fmt::print("  ours / this = {:.2f}", ours / m);
    fmt::print("\n");
  }
}

}  // namespace vk::bench
