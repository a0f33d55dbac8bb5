#pragma once

#include <condition_variable>
#include <istream>
#include <mutex>

#include "host/bridge/line_writer.h"
#include "commands/registry.h"

namespace vk {

/// The headless bridge: one JSON request per input line, one JSON answer or event per output
/// line. Requests run concurrently (inline commands on the reading thread, tasks on the pool);
/// at end of input it waits until every command in flight has answered.
class StdioBridge {
 public:
  StdioBridge(const Registry& registry, CommandContext& context, LineWriter& out)
      : m_registry(registry), m_context(context), m_out(out) {}

  /// Reads requests until end of input, then waits for the commands in flight.
  void run(std::istream& input);

  /// Handles one request line (exposed for tests).
  void handle_line(std::string_view line);

 private:
  void answer(const Json& id, Result<Json> result);
  void wait_for_commands();

  const Registry& m_registry;
  CommandContext& m_context;
  LineWriter& m_out;
  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::size_t m_in_flight = 0;
};

}  // namespace vk
