#pragma once

#include <string>

#include "testing/tls_test_server.h"

namespace vk::testing {

/// The storage host compiled into this build: downloads are only ever fetched from it, so a
/// test's TLS server poses as it.
const std::string& storage_host();

/// Certificates for the storage host, made once per test process.
const TestCertificates& storage_certificates();

}  // namespace vk::testing
