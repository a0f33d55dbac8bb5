// SHA-256 through Windows' own cryptography (CNG), which uses the CPU's SHA extensions where
// present: nothing to ship, and the same provider the system's TLS uses.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <new>

#include "base/sha256.h"

namespace vk {

namespace {

/// The system's SHA-256 provider, opened once for the process and shared by every digest (CNG
/// providers are safe to share between threads).
BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) opened = nullptr;
    return opened;
  }();
  return provider;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
  // The provider is part of the system; only allocation can fail here.
  const BCRYPT_ALG_HANDLE provider = sha256_provider();
  if (provider == nullptr || !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &m_state->hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::byte> bytes) {
  // BCryptHashData takes at most 4 GiB − 1 at a time.
  while (!bytes.empty()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    ::BCryptHashData(m_state->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data())), chunk, 0);
    bytes = bytes.subspan(chunk);
  }
}

std::string Sha256::finish() {
  unsigned char digest[32];
  ::BCryptFinishHash(m_state->hash, digest, sizeof digest, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(sizeof digest * 2);
  for (const unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0F]);
  }
  return hex;
}

}  // namespace vk
