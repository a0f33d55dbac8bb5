#include "host/bridge/stdio_bridge.h"

#include <fmt/format.h>

#include <string>

#include "host/request_reader.h"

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

  // An update's manifest is decoded into its records while the line is read, never held as
  // a document (see read_request).
  ReadRequest read = read_request(line, m_registry);
  Json& request = read.document;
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
  Json args = request.contains("args") ? std::move(request["args"]) : Json::object();

  {
    std::lock_guard lock(m_mutex);
    ++m_in_flight;
  }
  m_registry.invoke(command, std::move(args), std::move(read.manifest), m_context, [this, id](Result<Json> result) {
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
  // A line is read into a buffer that grows by doubling, so one large request (a manifest of
  // 100000 files is some 27 MiB) can leave up to twice its size reserved. The commands never
  // refer to the line, so an unusually large buffer is given back once its line is handled
  // instead of staying reserved for the rest of the session.
  constexpr std::size_t kKeptCapacity = 1 << 20;
  std::string line;
  while (std::getline(input, line)) {
    handle_line(line);
    if (line.capacity() > kKeptCapacity) std::string().swap(line);
  }
  wait_for_commands();
}

}  // namespace vk
