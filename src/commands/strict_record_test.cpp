/*
 * Tests StrictRecord against one fixed record shape: decode runs each JSON text through the same
 * three reads and turns the first problem into its describe() text, or nullopt when the record is
 * accepted. The cases cover the bounds of an 8-bit integer, number forms that are refused, missing
 * and null members, an unknown key and a non-object root. Two further tests check that only the
 * first problem is reported and that a full 64-bit maximum reads back.
 */
#include "commands/strict_record.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

struct Case {
  const char* json;
  const char* problem;  // nullptr: accepted
};

// One record shape: {"n": u8, "s": string, "o": optional string}.
std::optional<std::string> decode(const char* text) {
  // A named local rather than a temporary, because StrictRecord reads the value in place and
  // refuses an rvalue.
  const Json value = Json::parse(text);
  StrictRecord record(value);
  // integer<std::uint8_t> passes 255 as the maximum, so 256 and -1 both fail with "from 0 to 255".
  record.integer<std::uint8_t>("n");
  record.string("s");
  record.optional_string("o");
  // finish() must come after every read, because it reports any key that was never read as
  // unknown.
  auto error = record.finish();
  if (!error) return std::nullopt;
  return error->describe();
}

TEST(StrictRecord, RefusesWhatTheRecordDoesNotDefine) {
  // A null problem means the text must be accepted. 1.0 is refused like 1.5, and a string or
  // boolean is refused like an out-of-range number.
  const Case cases[] = {
      {R"({"n": 0, "s": ""})", nullptr},
      {R"({"n": 255, "s": "x", "o": null})", nullptr},
      {R"({"n": 3, "s": "x", "o": "y"})", nullptr},
      {R"({"n": 256, "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"n": -1, "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"n": 1.5, "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"n": 1.0, "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"n": 18446744073709551616, "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"n": "1", "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"n": true, "s": "x"})", "key `n`: expected an integer from 0 to 255"},
      {R"({"s": "x"})", "missing key `n`"},
      {R"({"n": 1})", "missing key `s`"},
      {R"({"n": 1, "s": null})", "key `s`: expected a string"},
      {R"({"n": 1, "s": 5})", "key `s`: expected a string"},
      {R"({"n": 1, "s": "x", "o": 7})", "key `o`: expected a string or null"},
      {R"({"n": 1, "s": "x", "extra": 1})", "unknown key `extra`"},
      {R"([1, 2])", "expected a JSON object"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the JSON text of the case.
    SCOPED_TRACE(c.json);
    auto problem = decode(c.json);
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, std::nullopt);
    } else {
      EXPECT_EQ(problem, std::optional<std::string>(c.problem));
    }
  }
}

TEST(StrictRecord, ReportsTheFirstProblemOnly) {
  // Three problems are present: n is out of range, s has the wrong type and z is unknown. Only n's
  // problem is reported.
  EXPECT_EQ(decode(R"({"n": 300, "s": 1, "z": 0})"), "key `n`: expected an integer from 0 to 255");
}

TEST(StrictRecord, ReadsSixtyFourBitCounts) {
  const Json value = Json::parse(R"({"big": 18446744073709551615})");
  StrictRecord record(value);
  // With UINT64_MAX as the maximum, 2^64-1 is accepted, while the table above refuses 2^64.
  EXPECT_EQ(record.unsigned_integer("big", UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(record.finish(), std::nullopt);
}

}  // namespace
}  // namespace vk
