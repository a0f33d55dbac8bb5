#pragma once

#include "activity_gate/activity_gate.h"
#include "download_control/download_control.h"
#include "launcher_updater/launcher_updater.h"

namespace vk {

/// The three shared states, created once at start in this order and living until exit.
struct AppState {
  DownloadControl download_control;
  ActivityGate activity_gate;
  LauncherUpdater launcher_updater;
};

}  // namespace vk
