#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vk {

/// What was wrong with one member of a record.
struct FieldError {
  enum class Problem { not_an_object, missing, wrong_type, out_of_range, unknown_key };
  std::string key;
  Problem problem = Problem::missing;
  std::string expected;  ///< what the member should have been, e.g. "an integer from 0 to 255"

  /// "missing key `season`", "key `season`: expected an integer from 0 to 255", ...
  std::string describe() const;
};

/// Reads one JSON object member by member and refuses anything the record does not define:
/// unknown keys, missing required keys, wrong JSON types, fractions, negative numbers and
/// integers out of range. Accessors answer a neutral value after a problem; the first problem
/// is kept and reported by finish(), which also looks for keys nobody asked for.
class StrictRecord {
 public:
  /// Reads `value` in place: it must outlive the reader.
  explicit StrictRecord(const Json& value);
  StrictRecord(Json&&) = delete;

  std::string string(std::string_view key);
  /// Absent and null both mean "not given".
  std::optional<std::string> optional_string(std::string_view key);
  bool boolean(std::string_view key);
  std::optional<bool> optional_boolean(std::string_view key);
  std::uint64_t unsigned_integer(std::string_view key, std::uint64_t max);
  std::optional<std::uint64_t> optional_unsigned_integer(std::string_view key, std::uint64_t max);
  /// The member must be a JSON object; its content is the caller's business.
  Json object(std::string_view key);
  /// The member must be a JSON array; its content is the caller's business.
  Json array(std::string_view key);
  /// As object() and array(), but the member is read where it is, never copied: nullptr when
  /// it is missing or of another type (the problem is noted as those note it).
  const Json* object_in_place(std::string_view key);
  const Json* array_in_place(std::string_view key);
  /// As optional_any(), read where it is: nullptr when absent.
  const Json* optional_in_place(std::string_view key);
  /// Any JSON value, required (null is a value here).
  Json any(std::string_view key);
  /// Any JSON value or nothing.
  std::optional<Json> optional_any(std::string_view key);

  template <class Int>
  Int integer(std::string_view key) {
    return static_cast<Int>(unsigned_integer(key, std::numeric_limits<Int>::max()));
  }

  /// The first problem met, including keys that were never read; nullopt when all was fine.
  std::optional<FieldError> finish();

 private:
  const Json* member(std::string_view key, bool required);
  void note(std::string_view key, FieldError::Problem problem, std::string expected);
  static std::optional<std::uint64_t> as_unsigned(const Json& v, std::uint64_t max);

  const Json& m_value;
  std::set<std::string, std::less<>> m_read;
  std::optional<FieldError> m_error;
};

}  // namespace vk
