#pragma once

#include <utility>

#include "game_updater/fault_point.h"

namespace vk::testing {

/// Installs a fault hook for one test and removes it when the test ends, whatever happened.
struct FaultHookScope {
  explicit FaultHookScope(FaultHook hook) { set_fault_hook(std::move(hook)); }
  ~FaultHookScope() { set_fault_hook({}); }
  FaultHookScope(const FaultHookScope&) = delete;
  FaultHookScope& operator=(const FaultHookScope&) = delete;
};

/// The same for the hook that makes steps fail.
struct ErrorHookScope {
  explicit ErrorHookScope(ErrorHook hook) { set_error_hook(std::move(hook)); }
  ~ErrorHookScope() { set_error_hook({}); }
  ErrorHookScope(const ErrorHookScope&) = delete;
  ErrorHookScope& operator=(const ErrorHookScope&) = delete;
};

}  // namespace vk::testing
