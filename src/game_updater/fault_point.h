#pragma once

#include <functional>
#include <string_view>

namespace vk {

/// Marks a file-system step of a game update (a write, a flush, a rename, a deletion) just
/// before it happens. In builds with tests, a test can stop the process at any of these steps to
/// prove that the journal always leaves the season recoverable; elsewhere it does nothing.
void fault_point(std::string_view step);

/// The error number a step that can fail on its own is to fail with, as if the system had
/// answered it (0: none, the step runs). Test builds only ever answer anything but 0, so that a
/// test can make a flush fail without killing the process; elsewhere always 0.
int injected_error(std::string_view step);

/// Test builds only: called at every fault point with the step's name. Not thread-safe to set
/// while an update runs.
using FaultHook = std::function<void(std::string_view step)>;
void set_fault_hook(FaultHook hook);

/// Test builds only: asked by injected_error; answers the error number for a step, or 0.
using ErrorHook = std::function<int(std::string_view step)>;
void set_error_hook(ErrorHook hook);

}  // namespace vk
