#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vk::bench {

/// Seconds taken by one run.
double time_once(const std::function<void()>& run);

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
/// each one's median and its ratio against the first one (ours).
void compare(const std::string& title, std::vector<Contender> contenders, int rounds, double bytes);

}  // namespace vk::bench
