#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vk::bench {

/// Seconds taken by one run.
double time_once(const std::function<void()>& run);

/// What one run cost: wall seconds, and CPU seconds (user + system) of this process and of the
/// child processes it waited for meanwhile.
struct Cost {
  double wall = 0;
  double cpu = 0;
};
Cost measure_once(const std::function<void()>& run);

/// Runs a shell command and fails loudly when it does not succeed.
void shell(const std::string& command);

/// Single-quotes a word for the shell.
std::string quoted(const std::string& word);

struct Contender {
  std::string name;
  std::function<void()> prepare;  ///< untimed, before each run (clean up the last one)
  std::function<void()> run;
};

/// Runs the contenders in turn, `rounds` times, so that a busy machine hurts them alike; prints
/// each one's median wall and CPU time and their ratios against the first one (ours). CPU time
/// is only comparable when nothing else (a server, say) runs in this process meanwhile.
void compare(const std::string& title, std::vector<Contender> contenders, int rounds, double bytes);

}  // namespace vk::bench
