/*
 * Turns each JSON value into one compact, newline-ended line written whole under a single mutex;
 * events become objects with `event` and `payload` members.
 */
#include "host/bridge/line_writer.h"

#include "platform/standard_output.h"

namespace vk {

bool LineWriter::write(const Json& value) {
  std::string line = to_compact_text(value);
  line.push_back('\n');
  // Formatting happens before the lock is taken, so only the write itself is serialized between
  // threads.
  std::lock_guard lock(m_mutex);
  return platform::write_standard_output(line);
}

bool LineEventSink::emit(std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["event"] = event;
  line["payload"] = payload;
  return m_out.write(line);
}

}  // namespace vk
