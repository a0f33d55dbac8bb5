#pragma once

// Signing in minisign's own formats: the secret key file minisign writes, and the four-line
// signature the launcher's updater verifies (prehashed Ed25519 over the BLAKE2b-512 digest of
// the file, and a global signature that binds the trusted comment).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vk::publish {

class MinisignSecretKey {
 public:
  /// Reads a minisign secret key file: unencrypted keys (made with "minisign -G -W"), and keys
  /// encrypted with a password (scrypt), which then must be given. Failures name the file and
  /// the reason, e.g. "release.key: the key is encrypted; give its password".
  static Result<MinisignSecretKey> read(const std::filesystem::path& file, std::optional<std::string> password);
  /// The same from the file's text; `name` is used in failures.
  static Result<MinisignSecretKey> parse(std::string_view text, std::string_view name, std::optional<std::string> password);

  MinisignSecretKey(const MinisignSecretKey&) = delete;
  MinisignSecretKey& operator=(const MinisignSecretKey&) = delete;
  MinisignSecretKey(MinisignSecretKey&&) noexcept;
  MinisignSecretKey& operator=(MinisignSecretKey&&) = delete;
  ~MinisignSecretKey();  ///< wipes the key from memory

  /// The key line of the matching public-key file (base64 of "Ed", key id, public key).
  std::string public_key_line() const;

  /// A prehashed signature of `bytes` with the given trusted comment (one line).
  Result<std::string> sign(std::string_view bytes, std::string_view trusted_comment) const;

 private:
  MinisignSecretKey() = default;
  std::array<std::uint8_t, 8> m_key_id{};
  std::array<std::uint8_t, 64> m_secret{};  ///< libsodium's Ed25519 secret key (seed, public key)
};

}  // namespace vk::publish
