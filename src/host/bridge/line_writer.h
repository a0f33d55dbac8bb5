#pragma once

#include <mutex>

#include "commands/events.h"
#include "base/json.h"

namespace vk {

/// Writes whole JSON lines to standard output, one writer at a time, so answers and events
/// from many threads never interleave.
class LineWriter {
 public:
  bool write(const Json& value);

 private:
  std::mutex m_mutex;
};

/// Events as `{"event": name, "payload": {...}}` lines.
class LineEventSink final : public EventSink {
 public:
  explicit LineEventSink(LineWriter& out) : m_out(out) {}
  bool emit(std::string_view event, const Json& payload) override;

 private:
  LineWriter& m_out;
};

}  // namespace vk
