#include "host/bridge/stdio_bridge.h"

#include <fmt/format.h>

#include <string>

namespace vk {

void StdioBridge::answer(const Json& id, Result<Json> result) {
  Json line = Json::object();
  line["id"] = id;
  if (result) {
    line["ok"] = std::move(*result);
  } else {
    line["error"] = std::move(result).error();
  }
  m_out.write(line);
}

void StdioBridge::handle_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;

  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    answer(nullptr, fail("Invalid request: expected one JSON object per line"));
    return;
  }
  Json id = request.contains("id") ? request["id"] : Json(nullptr);
  if (!id.is_string() && !id.is_number()) {
    answer(nullptr, fail("Invalid request: `id` must be a number or a string"));
    return;
  }
  for (const auto& [key, value] : request.items()) {
    if (key != "id" && key != "cmd" && key != "args") {
      answer(id, fail(fmt::format("Invalid request: unknown key `{}`", key)));
      return;
    }
  }
  if (!request.contains("cmd") || !request["cmd"].is_string()) {
    answer(id, fail("Invalid request: `cmd` must be a string"));
    return;
  }
  const std::string command = request["cmd"].get<std::string>();
  // Moved, not copied: the arguments can hold a manifest of many thousand files.
  Json args = request.contains("args") ? std::move(request["args"]) : Json::object();

  {
    std::lock_guard lock(m_mutex);
    ++m_in_flight;
  }
  m_registry.invoke(command, std::move(args), m_context, [this, id](Result<Json> result) {
    answer(id, std::move(result));
    std::lock_guard lock(m_mutex);
    if (--m_in_flight == 0) m_idle.notify_all();
  });
}

void StdioBridge::wait_for_commands() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_in_flight == 0; });
}

void StdioBridge::run(std::istream& input) {
  std::string line;
  while (std::getline(input, line)) handle_line(line);
  wait_for_commands();
}

}  // namespace vk
