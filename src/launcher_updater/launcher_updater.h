#pragma once

#include <mutex>

namespace vk {

/// The launcher self-update state: idle, an update available, one downloaded, or busy.
/// (The state cell and its leases arrive with the self-update work.)
class LauncherUpdater {
 public:
  LauncherUpdater() = default;

 private:
  std::mutex m_mutex;
};

}  // namespace vk
