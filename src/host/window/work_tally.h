#pragma once

// How far the work under way has come, from the progress events and the commands' answers: what
// the dock (Linux) or the task-bar button (Windows) shows.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"

namespace vk {

/// The work under way, from the progress events and the commands' answers: each operation's
/// share done, and what the dock shows for all of them together (their mean).
class WorkTally {
 public:
  /// Takes in one event; events other than those of season downloads, season installations and
  /// game updates are ignored. Whether the shown value changed.
  bool on_event(std::string_view event, const Json& payload);
  /// A command ended, in success or failure: its operation (`operation_id` as the command was
  /// given it, null when none) is over, whether or not an event said so (failures send none).
  bool on_command_finished(std::string_view command, const Json& operation_id);

  /// The share of all work done, 0..1; nullopt when no work with a known size is under way.
  std::optional<double> shown() const;

 private:
  using Key = std::pair<std::string, std::string>;  ///< the event, the operation id ("" for none)
  std::map<Key, std::optional<double>> m_work;
};

}  // namespace vk
