#include <fmt/format.h>

#include <string>

#include "net/extra_trust.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"

namespace vk::net {

// Schannel takes extra authorities only as the whole set a transfer trusts (curl's CA blob):
// with it, the system's store is not consulted for that transfer. Only dev builds hand a CA
// file, to reach the local test servers, so nothing served from the real hosts is affected.
struct ExtraTrust::Certificates {
  std::string pem;
};

Result<ExtraTrust> ExtraTrust::load(const std::filesystem::path& file) {
  const std::string shown = platform::utf8_of(file);
  auto bytes = platform::read_file(file);
  if (!bytes) return fail(fmt::format("Cannot read the CA file {}: {}", shown, bytes.error()));
  if (bytes->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    return fail(fmt::format("The CA file {} holds no certificate", shown));
  }
  auto certificates = std::make_unique<Certificates>();
  certificates->pem = std::move(*bytes);
  return ExtraTrust(std::move(certificates));
}

ExtraTrust::ExtraTrust(std::unique_ptr<Certificates> certificates) : m_certificates(std::move(certificates)) {}
ExtraTrust::ExtraTrust(ExtraTrust&&) noexcept = default;
ExtraTrust& ExtraTrust::operator=(ExtraTrust&&) noexcept = default;
ExtraTrust::~ExtraTrust() = default;

void ExtraTrust::apply(CURL* easy) const {
  curl_blob blob{m_certificates->pem.data(), m_certificates->pem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  // A test authority names no revocation service; Schannel would otherwise refuse every
  // certificate it signed because their revocation cannot be checked.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

}  // namespace vk::net
