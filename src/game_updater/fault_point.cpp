#include "game_updater/fault_point.h"

#include <utility>

namespace vk {

#ifdef VARKHOLD_FAULT_POINTS

namespace {
// The one test seam of the update engine; set before an update starts, read by it.
FaultHook& installed_hook() {
  static FaultHook hook;
  return hook;
}
}  // namespace

void fault_point(std::string_view step) {
  if (const FaultHook& hook = installed_hook()) hook(step);
}

void set_fault_hook(FaultHook hook) { installed_hook() = std::move(hook); }

#else

void fault_point(std::string_view) {}

#endif

}  // namespace vk
