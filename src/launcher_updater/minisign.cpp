/*
 * Reads minisign public keys and checks minisign signatures with libsodium. Keys and signatures
 * arrive as base64 text, which decode_base64 turns into fixed layouts: two algorithm bytes, an
 * eight-byte key id, then the Ed25519 key or signature. verify_minisign splits the signature text
 * into four lines and compares key ids. It then verifies the file signature, and after that the
 * global signature over the signature bytes plus the trusted comment. The comment is returned only
 * once both signatures pass.
 */
#include "launcher_updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace vk {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;
// 2 + 8 + 32 = 42 decoded bytes for a key line; the signature line below is 2 + 8 + 64 = 74.
constexpr std::size_t kKeyLineSize = kAlgorithmSize + kKeyIdSize + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureLineSize = kAlgorithmSize + kKeyIdSize + crypto_sign_BYTES;

Result<void> ensure_sodium() {
  // The function-local static runs sodium_init once, even with concurrent callers. Later calls
  // reuse its result, including a failure.
  static const int initialised = sodium_init();
  if (initialised < 0) return fail("the cryptography library could not start");
  return {};
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Each 4 characters decode to at most 3 bytes, and the extra 3 leave room for a partial final
  // group. A 56-character key line gets 45 bytes of room and decodes to 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // libsodium stops at the first character it cannot decode, so the end check rejects text that
  // has anything after the base64.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("not base64");
  }
  out.resize(length);
  return out;
}

/// Lines without their line ends; a final line end does not start another line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // Dropping a trailing carriage return lets files with CRLF line ends parse the same way.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

Result<MinisignPublicKey> MinisignPublicKey::from_key_line(std::string_view key_line) {
  const auto bytes = VK_TRY(decode_base64(key_line));
  // Only the "Ed" tag is accepted for keys, and the decoded line must be exactly 42 bytes.
  if (bytes.size() != kKeyLineSize || bytes[0] != 'E' || bytes[1] != 'd') return fail("not an Ed25519 public key");
  MinisignPublicKey key;
  std::copy_n(bytes.begin() + kAlgorithmSize, kKeyIdSize, key.m_key_id.begin());
  std::copy_n(bytes.begin() + kAlgorithmSize + kKeyIdSize, crypto_sign_PUBLICKEYBYTES, key.m_key.begin());
  return key;
}

Result<MinisignPublicKey> MinisignPublicKey::from_configured_text(std::string_view base64_of_file) {
  const auto file = VK_TRY(decode_base64(base64_of_file));
  const std::string text(file.begin(), file.end());
  const auto lines = lines_of(text);
  // "a\nb\n" gives two lines, but "a\nb\n\n" gives three, because the empty final line counts, so
  // it fails here.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return fail("not a public-key file");
  return from_key_line(lines[1]);
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signed_bytes,
                                    std::string_view signature_text) {
  VK_TRY_VOID(ensure_sodium());
  const auto lines = lines_of(signature_text);
  // The expected order is untrusted comment, signature, trusted comment, global signature.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return fail("not a signature file");
  }
  const auto signature = VK_TRY(decode_base64(lines[1]));
  if (signature.size() != kSignatureLineSize) return fail("signature of the wrong size");
  // The key id sits after the two algorithm bytes. A mismatch fails before any cryptographic work
  // is done.
  if (!std::equal(key.key_id().begin(), key.key_id().end(), signature.begin() + kAlgorithmSize)) {
    return fail("signed with another key");
  }
  const std::uint8_t* ed25519 = signature.data() + kAlgorithmSize + kKeyIdSize;

  // "ED" signs the BLAKE2b-512 digest of the file; legacy "Ed" signs the file itself.
  int verified = -1;
  // The prehashed form signs the 64-byte BLAKE2b digest, using the largest generichash output with
  // no key.
  if (signature[0] == 'E' && signature[1] == 'D') {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                       signed_bytes.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(ed25519, digest.data(), digest.size(), key.key().data());
  } else if (signature[0] == 'E' && signature[1] == 'd') {
    verified = crypto_sign_verify_detached(ed25519, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                           signed_bytes.size(), key.key().data());
  } else {
    return fail("unknown signature algorithm");
  }
  if (verified != 0) return fail("signature does not match");

  // Because the prefix ends in a space, the comment starts just after that space.
  const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
  const auto global = VK_TRY(decode_base64(lines[3]));
  if (global.size() != crypto_sign_BYTES) return fail("global signature of the wrong size");
  // The global signature covers the 64 signature bytes followed by the comment. A comment edited
  // without the key therefore fails here.
  std::vector<std::uint8_t> covered(ed25519, ed25519 + crypto_sign_BYTES);
  covered.insert(covered.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global.data(), covered.data(), covered.size(), key.key().data()) != 0) {
    return fail("trusted comment does not match");
  }
  return std::string(trusted_comment);
}

}  // namespace vk
