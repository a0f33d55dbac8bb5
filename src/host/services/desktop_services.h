#pragma once

#include <string_view>

#include "commands/command_context.h"
#include "base/json.h"

namespace vk {

/// The services that need a desktop: dialogs, the URL opener, window operations and the host's
/// own version. The window program implements them with GTK; the headless bridge records them.
/// `command` is the bridge name ("dialog.confirm", "window.minimize", ...); the arguments have
/// already been checked against the command's shape.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  virtual void call(std::string_view command, const Json& args, Reply reply) = 0;
};

/// Only web, mail and telephone links leave the launcher for the system's handlers.
bool is_openable_url(std::string_view url);

}  // namespace vk
