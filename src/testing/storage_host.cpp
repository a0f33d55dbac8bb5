/*
 * Reads the storage host from the compiled configuration and makes its test certificates once, on
 * first use, in a function-local static.
 */
#include "testing/storage_host.h"

#include "config/config.h"

namespace vk::testing {

const std::string& storage_host() { return compiled_config().hosts.storage_host; }

const TestCertificates& storage_certificates() {
  static const auto made = TestCertificates::make(storage_host());
  return made;
}

}  // namespace vk::testing
