#pragma once
// Waiting for something another process does. Tests wait on a condition with a generous
// limit rather than a fixed number of short sleeps: a loaded machine (sanitizers, two cores,
// several builds) can take seconds to start or reap a process.

#include <chrono>
#include <thread>

namespace vk::testing {

template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vk::testing
