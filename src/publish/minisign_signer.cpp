/*
 * Reads minisign secret key files and produces minisign signatures with libsodium. parse decodes
 * the key line into a fixed 158-byte layout and decrypts its sealed part in place when it is
 * scrypt-protected. Before handing out a MinisignSecretKey, it checks the BLAKE2b checksum and
 * that the public half matches the seed. The object keeps only the key id and the 64-byte Ed25519
 * secret, wiping the secret when destroyed and wiping the source's copy when moved.
 * public_key_line and sign build the base64 public key line and the four-line signature text from
 * those two fields.
 */
#include "publish/minisign_signer.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"

namespace vk::publish {

namespace {

// The decoded key line: algorithm, KDF, checksum algorithm, salt, KDF limits, then the part the
// KDF encrypts: key id, secret key and a checksum over algorithm, key id and key.
constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kSecretBytes = 64;
constexpr std::size_t kChecksumBytes = 32;
// 8 + 64 + 32 = 104 bytes sealed by the KDF.
constexpr std::size_t kEncryptedBytes = kKeyIdBytes + kSecretBytes + kChecksumBytes;
// Six header bytes, the 32-byte salt, two 8-byte limits and the 104 sealed bytes make 158.
constexpr std::size_t kKeyBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + kEncryptedBytes;

// Reads 8 bytes with bytes[0] least significant, working down from bytes[7] and shifting left
// before each lower byte. So {0x00, 0x80, 0, ...} gives 0x8000 = 32768.
std::uint64_t little_endian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<std::uint64_t>(bytes[i]);
  return value;
}

// The encoded length counts the terminating NUL, so strlen trims the string to the characters
// written.
std::string base64(const std::uint8_t* bytes, std::size_t length) {
  std::string out(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

/// The lines of a text without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// The arrays are copied and the source's secret is zeroed, so the moved-from object no longer
// holds the secret.
MinisignSecretKey::MinisignSecretKey(MinisignSecretKey&& other) noexcept
    : m_key_id(other.m_key_id), m_secret(other.m_secret) {
  sodium_memzero(other.m_secret.data(), other.m_secret.size());
}

MinisignSecretKey::~MinisignSecretKey() { sodium_memzero(m_secret.data(), m_secret.size()); }

Result<MinisignSecretKey> MinisignSecretKey::read(const std::filesystem::path& file, std::optional<std::string> password) {
  auto text = platform::read_file(file);
  if (!text) return fail(fmt::format("{}: {}", file.string(), text.error()));
  auto key = parse(*text, file.string(), std::move(password));
  // The file text also holds the key, so it is wiped whether or not parsing succeeded.
  sodium_memzero(text->data(), text->size());
  return key;
}

Result<MinisignSecretKey> MinisignSecretKey::parse(std::string_view text, std::string_view name,
                                                   std::optional<std::string> password) {
  // libsodium must be initialised before the scrypt, hashing and signing calls below; repeated
  // calls to sodium_init are allowed.
  if (sodium_init() < 0) return fail("libsodium could not start");
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) {
    return fail(fmt::format("{}: not a minisign secret key file", name));
  }
  // The buffer is one byte larger than a key, and any decoded length other than 158 is refused.
  std::array<std::uint8_t, kKeyBytes + 1> raw{};
  std::size_t length = 0;
  const char* end = nullptr;
  // `end` must reach the end of the line, so trailing characters that are not base64 are refused
  // rather than ignored.
  if (sodium_base642bin(raw.data(), raw.size(), lines[1].data(), lines[1].size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != lines[1].data() + lines[1].size() || length != kKeyBytes) {
    return fail(fmt::format("{}: not a minisign secret key file", name));
  }
  const std::uint8_t* at = raw.data();
  const std::string_view algorithm(reinterpret_cast<const char*>(at), 2);
  const std::string_view kdf(reinterpret_cast<const char*>(at + 2), 2);
  const std::string_view checksum_algorithm(reinterpret_cast<const char*>(at + 4), 2);
  const std::uint8_t* salt = at + 6;
  const std::uint64_t ops_limit = little_endian(at + 6 + kSaltBytes);
  const std::uint64_t mem_limit = little_endian(at + 14 + kSaltBytes);
  // `sealed` points into raw, so decryption rewrites those bytes in place.
  std::uint8_t* sealed = raw.data() + 22 + kSaltBytes;
  // Only Ed25519 keys with BLAKE2b checksums are read.
  if (algorithm != "Ed" || checksum_algorithm != "B2") {
    return fail(fmt::format("{}: unsupported minisign key algorithm", name));
  }

  // "Sc" means scrypt-encrypted and two zero bytes mean unencrypted; any other KDF is refused.
  if (kdf == std::string_view("Sc", 2)) {
    if (!password) return fail(fmt::format("{}: the key is encrypted; give its password", name));
    std::array<std::uint8_t, kEncryptedBytes> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password->data(), password->size(), salt,
                                           ops_limit, static_cast<std::size_t>(mem_limit)) != 0) {
      return fail(fmt::format("{}: cannot derive the key from the password", name));
    }
    // XOR with the derived stream decrypts key id, secret and checksum together. A wrong password
    // still gets through this step and shows only in the checksum.
    for (std::size_t i = 0; i < kEncryptedBytes; ++i) sealed[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  } else if (kdf != std::string_view("\0\0", 2)) {
    return fail(fmt::format("{}: unsupported minisign key encryption", name));
  }

  MinisignSecretKey key;
  std::copy_n(sealed, kKeyIdBytes, key.m_key_id.begin());
  std::copy_n(sealed + kKeyIdBytes, kSecretBytes, key.m_secret.begin());
  // An encrypted key carries a BLAKE2b checksum of algorithm, key id and key, which tells a wrong
  // password; minisign leaves it zero in unencrypted keys. Either way the public half must be
  // the one the secret half derives.
  const bool encrypted = kdf == std::string_view("Sc", 2);
  const std::uint8_t* stored_checksum = sealed + kKeyIdBytes + kSecretBytes;
  // An all-zero checksum is excused only for unencrypted keys, which minisign writes that way.
  const bool checksum_absent =
      !encrypted && std::all_of(stored_checksum, stored_checksum + kChecksumBytes, [](std::uint8_t b) { return b == 0; });
  std::array<std::uint8_t, kChecksumBytes> checksum{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, checksum.size());
  crypto_generichash_update(&state, at, 2);
  crypto_generichash_update(&state, sealed, kKeyIdBytes + kSecretBytes);
  crypto_generichash_final(&state, checksum.data(), checksum.size());
  const bool checksum_matches = sodium_memcmp(checksum.data(), stored_checksum, checksum.size()) == 0;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> derived_public{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> derived_secret{};
  // crypto_sign_seed_keypair reads the first 32 bytes of m_secret as the seed, and the public key
  // it derives must equal bytes 32 to 63.
  crypto_sign_seed_keypair(derived_public.data(), derived_secret.data(), key.m_secret.data());
  const bool halves_match = std::equal(derived_public.begin(), derived_public.end(), key.m_secret.begin() + 32);
  sodium_memzero(derived_secret.data(), derived_secret.size());
  sodium_memzero(raw.data(), raw.size());
  // For encrypted keys a failed checksum is reported as a wrong password, before the damage check.
  if (encrypted && !checksum_matches) return fail(fmt::format("{}: wrong password for the key", name));
  // An unencrypted key with a nonzero checksum must match it, and any key whose halves disagree is
  // damaged. On these returns `key` is destroyed, which wipes its secret.
  if ((!checksum_absent && !checksum_matches) || !halves_match) {
    return fail(fmt::format("{}: the key is damaged", name));
  }
  return key;
}

std::string MinisignSecretKey::public_key_line() const {
  // "Ed", the 8-byte key id and the 32-byte public key make 42 bytes, which base64 encodes to 56
  // characters.
  std::array<std::uint8_t, 2 + kKeyIdBytes + 32> line{'E', 'd'};
  std::copy(m_key_id.begin(), m_key_id.end(), line.begin() + 2);
  std::copy_n(m_secret.begin() + 32, 32, line.begin() + 2 + kKeyIdBytes);
  return base64(line.data(), line.size());
}

Result<std::string> MinisignSecretKey::sign(std::string_view bytes, std::string_view trusted_comment) const {
  // A line break in the comment would break the four-line signature format, so it is refused.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) return fail("the trusted comment must be one line");
  // Ed25519 signs the 64-byte BLAKE2b-512 digest, and the signature carries the "ED" tag rather
  // than the key's "Ed".
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  std::array<std::uint8_t, 2 + kKeyIdBytes + crypto_sign_BYTES> signature{'E', 'D'};
  std::copy(m_key_id.begin(), m_key_id.end(), signature.begin() + 2);
  std::uint8_t* ed25519 = signature.data() + 2 + kKeyIdBytes;
  crypto_sign_detached(ed25519, nullptr, digest.data(), digest.size(), m_secret.data());

  // The global signature covers the 64-byte file signature followed by the comment, which binds
  // the comment to that signature.
  std::vector<std::uint8_t> global_message(ed25519, ed25519 + crypto_sign_BYTES);
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), m_secret.data());

  std::string key_id_hex;
  // The key id is printed as uppercase hex in reversed byte order.
  for (auto it = m_key_id.rbegin(); it != m_key_id.rend(); ++it) key_id_hex += fmt::format("{:02X}", *it);
  return fmt::format("untrusted comment: signature from minisign secret key {}\n{}\ntrusted comment: {}\n{}\n",
                     key_id_hex, base64(signature.data(), signature.size()), trusted_comment,
                     base64(global.data(), global.size()));
}

}  // namespace vk::publish
