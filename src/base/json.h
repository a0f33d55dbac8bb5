#pragma once

#include <nlohmann/json.hpp>

namespace vk {

/// JSON that keeps the order in which keys were inserted: results, events and the records we
/// write list their keys in a fixed order.
using Json = nlohmann::ordered_json;

/// Compact text of a JSON value, replacing invalid UTF-8 rather than throwing.
inline std::string to_compact_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vk
