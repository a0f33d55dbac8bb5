#include "host/bridge/line_writer.h"

#include <unistd.h>

#include <cerrno>

namespace vk {

bool LineWriter::write(const Json& value) {
  std::string line = to_compact_text(value);
  line.push_back('\n');
  std::lock_guard lock(m_mutex);
  std::string_view rest(line);
  while (!rest.empty()) {
    const ssize_t n = ::write(m_fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool LineEventSink::emit(std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["event"] = event;
  line["payload"] = payload;
  return m_out.write(line);
}

}  // namespace vk
