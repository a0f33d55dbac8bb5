/*
 * Speaks a JSON protocol with one message per line: requests carry increasing ids, and replies and
 * events arrive on one buffered output stream. answer sorts each line it reads into events, the
 * awaited reply, or replies to other ids kept for later calls.
 */
#include "testing/bridge_process.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vk::testing {

void BridgeProcess::send(const Json& request) { send_line(request.dump()); }

std::optional<Json> BridgeProcess::next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Lines already buffered are returned before any new read, so one read holding several lines
    // serves several calls.
    const auto newline = m_buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_buffer.substr(0, newline);
      m_buffer.erase(0, newline + 1);
      return Json::parse(line);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!read_some(left)) return std::nullopt;
  }
}

Json BridgeProcess::answer(const Json& id, std::chrono::milliseconds timeout) {
  for (auto it = m_pending_answers.begin(); it != m_pending_answers.end(); ++it) {
    if ((*it)["id"] == id) {
      Json found = *it;
      m_pending_answers.erase(it);
      return found;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // At least 1 ms, so a passed deadline still lets next return a line already buffered before
    // giving up.
    auto line = next(std::max(left, std::chrono::milliseconds(1)));
    if (!line) throw std::runtime_error("no answer for id " + id.dump());
    if (line->contains("event")) {
      m_events.push_back(*line);
    } else if ((*line)["id"] == id) {
      return *line;
    } else {
      m_pending_answers.push_back(*line);
    }
  }
}

Json BridgeProcess::call(const std::string& cmd, const Json& args) {
  const int id = m_next_id++;
  send(Json{{"id", id}, {"cmd", cmd}, {"args", args}});
  return answer(id);
}

std::vector<Json> BridgeProcess::take_events() { return std::exchange(m_events, {}); }

}  // namespace vk::testing
