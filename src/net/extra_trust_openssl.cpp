/*
 * Loads extra certificate authorities from a PEM file with OpenSSL and attaches them to curl
 * transfers. load reads the certificates into an owned list. apply installs a context callback
 * that adds that list to the certificate store of each connection's TLS context before its
 * handshake, alongside the system authorities.
 */
#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/extra_trust.h"
#include "platform/utf8_path.h"

namespace vk::net {

namespace {
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
}  // namespace

// The certificates are added to the store of each connection's context: in addition to the
// system's authorities, never instead of them.
struct ExtraTrust::Certificates {
  std::vector<std::unique_ptr<X509, X509Free>> list;

  static CURLcode add_to_context(CURL*, void* ssl_context, void* self_pointer) {
    const auto* self = static_cast<const Certificates*>(self_pointer);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    for (const auto& certificate : self->list) X509_STORE_add_cert(store, certificate.get());
    return CURLE_OK;
  }
};

Result<ExtraTrust> ExtraTrust::load(const std::filesystem::path& file) {
  const std::string shown = platform::utf8_of(file);
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) return fail(fmt::format("Cannot read the CA file {}: {}", shown, std::strerror(errno)));
  auto certificates = std::make_unique<Certificates>();
  // PEM_read_X509 returns null at the end of the file or at the first block it cannot read, so
  // reading stops there; only a file yielding no certificate at all is refused.
  while (X509* certificate = PEM_read_X509(in.get(), nullptr, nullptr, nullptr)) {
    certificates->list.emplace_back(certificate);
  }
  if (certificates->list.empty()) return fail(fmt::format("The CA file {} holds no certificate", shown));
  return ExtraTrust(std::move(certificates));
}

ExtraTrust::ExtraTrust(std::unique_ptr<Certificates> certificates) : m_certificates(std::move(certificates)) {}
ExtraTrust::ExtraTrust(ExtraTrust&&) noexcept = default;
ExtraTrust& ExtraTrust::operator=(ExtraTrust&&) noexcept = default;
ExtraTrust::~ExtraTrust() = default;

void ExtraTrust::apply(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Certificates::add_to_context);
  // curl keeps only this pointer and hands it back to add_to_context, so the Certificates must
  // outlive every transfer configured here.
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, m_certificates.get());
}

}  // namespace vk::net
