/*
 * WorkTally keeps one entry per running operation, keyed by event name and operation id, holding
 * the fraction done once a percent is known. on_event adds, updates or removes entries from
 * progress payloads, and on_command_finished removes the entry when the command answers. shown
 * averages the entries with a known fraction. Both updaters compare shown before and after, so
 * callers redraw only on a change.
 */
#include "host/window/work_tally.h"

#include "commands/events.h"

namespace vk {

namespace {

/// The event each long command reports its progress with.
std::optional<std::string_view> event_of(std::string_view command) {
  // Maps a command to the event its progress uses, so that a finished command removes the same key
  // its events created.
  if (command == "download_game") return kGameDownloadProgress;
  if (command == "install_game") return kGameInstallProgress;
  if (command == "apply_game_update") return kGameUpdateProgress;
  return std::nullopt;
}

// Absent, null and numeric ids all become "", so such operations of one event share a single
// entry.
std::string operation_key(const Json& operation_id) {
  return operation_id.is_string() ? operation_id.get<std::string>() : std::string();
}

/// Whether an event is the last one of its operation.
bool is_completion(std::string_view event, const Json& payload) {
  // Downloads end at a percent of 100 or more; installs and updates end on phase "complete".
  if (event == kGameDownloadProgress) {
    return payload.contains("percent") && payload["percent"].is_number() && payload["percent"].get<double>() >= 100.0;
  }
  return payload.contains("phase") && payload["phase"] == "complete";
}

}  // namespace

bool WorkTally::on_event(std::string_view event, const Json& payload) {
  if (event != kGameDownloadProgress && event != kGameInstallProgress && event != kGameUpdateProgress) return false;
  if (!payload.is_object()) return false;
  const auto before = shown();
  const Key key{std::string(event), operation_key(payload.contains("operation_id") ? payload["operation_id"] : Json())};
  if (is_completion(event, payload)) {
    m_work.erase(key);
  } else {
    // operator[] inserts nullopt, so an operation whose first event has no percent is tracked but
    // left out of shown until a percent arrives.
    auto& share = m_work[key];
    // A step without a percent (verifying, installing the update) keeps what was reached.
    if (payload.contains("percent") && payload["percent"].is_number()) {
      // Example: percent 250 gives 1.0 and -5 gives 0.0.
      share = std::clamp(payload["percent"].get<double>() / 100.0, 0.0, 1.0);
    }
  }
  return shown() != before;
}

bool WorkTally::on_command_finished(std::string_view command, const Json& operation_id) {
  const auto event = event_of(command);
  if (!event) return false;
  const auto before = shown();
  m_work.erase(Key{std::string(*event), operation_key(operation_id)});
  return shown() != before;
}

std::optional<double> WorkTally::shown() const {
  double sum = 0;
  int known = 0;
  for (const auto& [key, share] : m_work) {
    // Example: shares 0.5, nullopt and 0.25 give (0.5 + 0.25) / 2 = 0.375.
    if (!share) continue;
    sum += *share;
    ++known;
  }
  if (known == 0) return std::nullopt;
  return sum / known;
}


}  // namespace vk
