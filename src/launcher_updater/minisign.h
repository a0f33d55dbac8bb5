#pragma once

// Verification of minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 digest
// for the prehashed form), including the global signature that binds the trusted comment.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vk {

class MinisignPublicKey {
 public:
  /// From the configured form: base64 of the whole two-line public-key file (an untrusted
  /// comment line, then the key line). Failure: a short reason.
  static Result<MinisignPublicKey> from_configured_text(std::string_view base64_of_file);
  /// From the key line of a public-key file.
  static Result<MinisignPublicKey> from_key_line(std::string_view key_line);

  const std::array<std::uint8_t, 8>& key_id() const { return m_key_id; }
  const std::array<std::uint8_t, 32>& key() const { return m_key; }

 private:
  std::array<std::uint8_t, 8> m_key_id{};
  std::array<std::uint8_t, 32> m_key{};
};

/// Checks a four-line minisign signature text against the signed bytes and the key: the key id
/// must match, the signature must verify (prehashed "ED" or legacy "Ed"), and the global
/// signature must cover the signature and its trusted comment. The trusted comment (the text
/// after "trusted comment: ") on success; a short reason otherwise.
Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signed_bytes,
                                    std::string_view signature_text);

}  // namespace vk
