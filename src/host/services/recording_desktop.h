#pragma once

#include <deque>
#include <mutex>

#include "host/services/desktop_services.h"
#include "commands/events.h"

namespace vk {

/// The headless stand-in for the desktop: every call succeeds and is reported as a
/// "bridge-recorded" event carrying the command and its arguments, so tests can assert it.
/// Dialogs answer with values queued beforehand (first in, first out); with nothing queued a
/// confirmation answers false and the other dialogs null.
class RecordingDesktop final : public DesktopServices {
 public:
  explicit RecordingDesktop(EventSink& events) : m_events(events) {}
  void call(std::string_view command, const Json& args, Reply reply) override;
  void queue_dialog_answer(Json value);

 private:
  Json next_dialog_answer(Json fallback);

  EventSink& m_events;
  std::mutex m_mutex;
  std::deque<Json> m_dialog_answers;
};

inline constexpr std::string_view kBridgeRecorded = "bridge-recorded";

}  // namespace vk
