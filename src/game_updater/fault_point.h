#pragma once

#include <functional>
#include <string_view>

namespace vk {

/// Marks a file-system step of a game update (a write, a flush, a rename, a deletion) just
/// before it happens. In builds with tests, a test can stop the process at any of these steps to
/// prove that the journal always leaves the season recoverable; elsewhere it does nothing.
void fault_point(std::string_view step);

/// Test builds only: called at every fault point with the step's name. Not thread-safe to set
/// while an update runs.
using FaultHook = std::function<void(std::string_view step)>;
void set_fault_hook(FaultHook hook);

}  // namespace vk
