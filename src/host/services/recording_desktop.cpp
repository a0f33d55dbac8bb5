/*
 * Answers desktop calls without a desktop: each call is first emitted as a record of its command
 * and arguments, then answered with a fixed value or, for dialogs, the next queued answer.
 * queue_dialog_answer and next_dialog_answer share the answer queue under m_mutex, so a test
 * thread can queue answers while calls arrive from elsewhere.
 */
#include "host/services/recording_desktop.h"

namespace vk {

void RecordingDesktop::queue_dialog_answer(Json value) {
  std::lock_guard lock(m_mutex);
  m_dialog_answers.push_back(std::move(value));
}

Json RecordingDesktop::next_dialog_answer(Json fallback) {
  std::lock_guard lock(m_mutex);
  if (m_dialog_answers.empty()) return fallback;
  Json answer = std::move(m_dialog_answers.front());
  m_dialog_answers.pop_front();
  return answer;
}

void RecordingDesktop::call(std::string_view command, const Json& args, Reply reply) {
  Json record = Json::object();
  record["cmd"] = command;
  record["args"] = args;
  m_events.emit(kBridgeRecorded, record);

  // Commands not matched below, such as window.minimize or opener.open_url, answer null.
  Json answer = nullptr;
  if (command == "dialog.confirm") {
    answer = next_dialog_answer(false);
  } else if (command == "dialog.message" || command == "dialog.open" || command == "dialog.save") {
    answer = next_dialog_answer(nullptr);
  } else if (command == "window.inner_size" || command == "window.outer_size") {
    answer = Json{{"width", 1100}, {"height", 700}};
  } else if (command == "window.is_visible") {
    answer = true;
  } else if (command == "window.is_maximized" || command == "window.is_minimized" ||
             command == "window.is_fullscreen") {
    answer = false;
  } else if (command == "window.title") {
    answer = "Varkhold Launcher";
  } else if (command == "window.theme") {
    answer = "dark";
  } else if (command == "app.host_version") {
    answer = "headless";
  }
  reply(std::move(answer));
}

}  // namespace vk
