#include "game_updater/fault_point.h"

#include <utility>

namespace vk {

#ifdef VARKHOLD_FAULT_POINTS

namespace {
// The test seams of the update engine; set before an update starts, read by it.
FaultHook& installed_hook() {
  static FaultHook hook;
  return hook;
}
ErrorHook& installed_error_hook() {
  static ErrorHook hook;
  return hook;
}
}  // namespace

void fault_point(std::string_view step) {
  if (const FaultHook& hook = installed_hook()) hook(step);
}

int injected_error(std::string_view step) {
  if (const ErrorHook& hook = installed_error_hook()) return hook(step);
  return 0;
}

void set_fault_hook(FaultHook hook) { installed_hook() = std::move(hook); }
void set_error_hook(ErrorHook hook) { installed_error_hook() = std::move(hook); }

#else

void fault_point(std::string_view) {}
int injected_error(std::string_view) { return 0; }

#endif

}  // namespace vk
