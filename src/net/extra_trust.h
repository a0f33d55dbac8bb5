#pragma once

// The extra certificate authority dev builds trust (NetworkOverrides::extra_ca_file), in the
// form the platform's TLS library takes: OpenSSL certificates added to the store of each
// connection on Linux; on Windows (Schannel) the PEM bytes handed to curl as its CA blob.

#include <curl/curl.h>

#include <filesystem>
#include <memory>

#include "base/result.h"

namespace vk::net {

class ExtraTrust {
 public:
  /// Reads the PEM certificates of `file`. Failures: "Cannot read the CA file {file}: {os error}"
  /// and "The CA file {file} holds no certificate".
  static Result<ExtraTrust> load(const std::filesystem::path& file);

  ExtraTrust(ExtraTrust&&) noexcept;
  ExtraTrust& operator=(ExtraTrust&&) noexcept;
  ~ExtraTrust();

  /// Makes one transfer trust the certificates. The transfer must not outlive this object.
  void apply(CURL* easy) const;

 private:
  struct Certificates;
  explicit ExtraTrust(std::unique_ptr<Certificates> certificates);
  std::unique_ptr<Certificates> m_certificates;
};

}  // namespace vk::net
