/*
 * Checks one JSON object key by key. Each typed reader marks its key as read, returns a neutral
 * value on failure and notes only the first error. Callers read every declared key and then call
 * finish once, which returns that error or else the first key nobody read. A value that is not an
 * object is noted at construction, so every later reader just returns its default.
 * FieldError::describe gives the detail text that the registry places after the command name.
 */
#include "commands/strict_record.h"

#include <fmt/format.h>

namespace vk {

// Examples: missing gives "missing key `url`", and a wrong type gives "key `active`: expected a
// boolean". Wrong type and out of range use the same wording, differing only in the expected text
// the reader stored.
std::string FieldError::describe() const {
  switch (problem) {
    case Problem::not_an_object:
      return "expected a JSON object";
    case Problem::missing:
      return fmt::format("missing key `{}`", key);
    case Problem::unknown_key:
      return fmt::format("unknown key `{}`", key);
    case Problem::wrong_type:
    case Problem::out_of_range:
      return fmt::format("key `{}`: expected {}", key, expected);
  }
  // Reached only for a problem value outside the enumerators handled above.
  return "invalid record";
}

StrictRecord::StrictRecord(const Json& value) : m_value(value) {
  // Recorded with an empty key, and first, so it beats any error a reader would note later.
  if (!value.is_object()) note("", FieldError::Problem::not_an_object, "a JSON object");
}

void StrictRecord::note(std::string_view key, FieldError::Problem problem, std::string expected) {
  // The first error wins; later calls change nothing, so the page always sees the earliest failing
  // key in read order.
  if (!m_error) m_error = FieldError{std::string(key), problem, std::move(expected)};
}

const Json* StrictRecord::member(std::string_view key, bool required) {
  // The key is marked read even when it is missing or the value is not an object, so finish never
  // reports a declared key as unknown.
  m_read.emplace(key);
  if (!m_value.is_object()) return nullptr;
  auto it = m_value.find(key);
  if (it == m_value.end()) {
    if (required) note(key, FieldError::Problem::missing, "");
    return nullptr;
  }
  return &*it;
}

// Both stored integer kinds are accepted, the signed one only when it is zero or more. Example
// with max 255: 255 passes, 256 and -1 give nullopt.
std::optional<std::uint64_t> StrictRecord::as_unsigned(const Json& v, std::uint64_t max) {
  // Only JSON integers count: 1.5 and also 1.0 (a float in the text) are refused, as are
  // negative numbers.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= max) return n;
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

std::string StrictRecord::string(std::string_view key) {
  const Json* v = member(key, true);
  if (!v) return {};
  if (!v->is_string()) {
    note(key, FieldError::Problem::wrong_type, "a string");
    return {};
  }
  return v->get<std::string>();
}

std::optional<std::string> StrictRecord::optional_string(std::string_view key) {
  const Json* v = member(key, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) {
    note(key, FieldError::Problem::wrong_type, "a string or null");
    return std::nullopt;
  }
  return v->get<std::string>();
}

bool StrictRecord::boolean(std::string_view key) {
  const Json* v = member(key, true);
  if (!v) return false;
  if (!v->is_boolean()) {
    note(key, FieldError::Problem::wrong_type, "a boolean");
    return false;
  }
  return v->get<bool>();
}

std::optional<bool> StrictRecord::optional_boolean(std::string_view key) {
  const Json* v = member(key, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) {
    note(key, FieldError::Problem::wrong_type, "a boolean or null");
    return std::nullopt;
  }
  return v->get<bool>();
}

std::uint64_t StrictRecord::unsigned_integer(std::string_view key, std::uint64_t max) {
  const Json* v = member(key, true);
  if (!v) return 0;
  // Example: "7" is not a number, so it is a wrong type; 1.5 is a number but not an integer, so
  // as_unsigned refuses it as out of range. Both produce "expected an integer from 0 to 255".
  if (!v->is_number()) {
    note(key, FieldError::Problem::wrong_type, fmt::format("an integer from 0 to {}", max));
    return 0;
  }
  auto n = as_unsigned(*v, max);
  if (!n) {
    note(key, FieldError::Problem::out_of_range, fmt::format("an integer from 0 to {}", max));
    return 0;
  }
  return *n;
}

std::optional<std::uint64_t> StrictRecord::optional_unsigned_integer(std::string_view key,
                                                                     std::uint64_t max) {
  const Json* v = member(key, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) {
    note(key, FieldError::Problem::wrong_type, fmt::format("an integer from 0 to {} or null", max));
    return std::nullopt;
  }
  auto n = as_unsigned(*v, max);
  // A number out of range is noted and nullopt is returned, the same value an absent or null key
  // gives; the noted error makes finish refuse the call.
  if (!n) note(key, FieldError::Problem::out_of_range, fmt::format("an integer from 0 to {}", max));
  return n;
}

// Returns a copy; the in-place readers return a pointer into the value, which lets the registry
// move the member out instead.
Json StrictRecord::object(std::string_view key) {
  const Json* v = object_in_place(key);
  return v ? *v : Json::object();
}

Json StrictRecord::array(std::string_view key) {
  const Json* v = array_in_place(key);
  return v ? *v : Json::array();
}

const Json* StrictRecord::object_in_place(std::string_view key) {
  const Json* v = member(key, true);
  if (v && !v->is_object()) {
    note(key, FieldError::Problem::wrong_type, "an object");
    return nullptr;
  }
  return v;
}

const Json* StrictRecord::array_in_place(std::string_view key) {
  const Json* v = member(key, true);
  if (v && !v->is_array()) {
    note(key, FieldError::Problem::wrong_type, "an array");
    return nullptr;
  }
  return v;
}

// No type check: any present value, including null, is returned as it is.
const Json* StrictRecord::optional_in_place(std::string_view key) { return member(key, false); }

Json StrictRecord::any(std::string_view key) {
  const Json* v = member(key, true);
  // A missing key is noted and a default Json is returned.
  return v ? *v : Json();
}

std::optional<Json> StrictRecord::optional_any(std::string_view key) {
  const Json* v = member(key, false);
  if (!v) return std::nullopt;
  return *v;
}

std::optional<FieldError> StrictRecord::finish() {
  // The scan for unread keys runs only when no error is noted yet, and it stops at the first
  // unread key in items() order. Example: {"installationRoot":"/x","season":1,"seasons":2} gives
  // "unknown key `seasons`".
  if (!m_error && m_value.is_object()) {
    for (const auto& [key, value] : m_value.items()) {
      if (!m_read.contains(key)) {
        note(key, FieldError::Problem::unknown_key, "");
        break;
      }
    }
  }
  return m_error;
}

}  // namespace vk
