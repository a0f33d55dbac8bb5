#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vk {

inline constexpr std::string_view kInvalidExpectedSha256 = "Invalid expected SHA-256";

/// Accepts exactly 64 hexadecimal digits, in either case; "Invalid expected SHA-256" otherwise.
/// The text itself (not a converted copy) is what later comparisons use.
Result<void> parse_expected_sha256(std::string_view text);

/// Whether a computed digest equals an expected one: same length, equal after folding ASCII
/// A-Z to a-z.
bool sha256_matches(std::string_view computed, std::string_view expected);

/// An incremental SHA-256: Windows' own (CNG) or OpenSSL's, both using the CPU's SHA extensions where
/// present.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
  /// The digest as 64 lower-case hexadecimal digits. The object is spent afterwards.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace vk
