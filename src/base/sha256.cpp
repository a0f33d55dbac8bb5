/*
 * Validates expected-digest text and compares digests without regard to case, using plain ASCII
 * tests rather than locale-dependent character functions.
 */
#include "base/sha256.h"

namespace vk {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
}  // namespace

Result<void> parse_expected_sha256(std::string_view text) {
  if (text.size() != 64) return fail(std::string(kInvalidExpectedSha256));
  for (char c : text) {
    if (!is_hex_digit(c)) return fail(std::string(kInvalidExpectedSha256));
  }
  return {};
}

bool sha256_matches(std::string_view computed, std::string_view expected) {
  // Unequal lengths fail at once; e.g. "AB" and "ab" match after folding, while "ab" and "abc" do
  // not.
  if (computed.size() != expected.size()) return false;
  for (std::size_t i = 0; i < computed.size(); ++i) {
    if (fold(computed[i]) != fold(expected[i])) return false;
  }
  return true;
}

}  // namespace vk
