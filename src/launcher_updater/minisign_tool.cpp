/*
 * Encodes a file's whole contents as standard padded base64 with libsodium, which is the form the
 * configuration uses to hold a public key, so tests can feed a real key file to the configured-key
 * parser.
 */
#include "launcher_updater/minisign_tool.h"

#include <sodium.h>

#include "testing/scratch_dir.h"

namespace vk::testing {

// sodium_base64_ENCODED_LEN counts the terminating zero that sodium_bin2base64 writes, so the
// buffer is one byte longer than the text and is trimmed after encoding.
std::string base64_of_file(const std::filesystem::path& file) {
  const std::string bytes = read_text(file);
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

}  // namespace vk::testing
