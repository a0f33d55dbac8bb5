#pragma once

// Test helpers around the minisign program: key pairs and signatures made by the real tool.

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::testing {

struct MinisignKeyPair {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;
};

/// A fresh password-less key pair in `folder` named `name`.pub / `name`.key.
MinisignKeyPair make_minisign_key_pair(const std::filesystem::path& folder, std::string_view name);

enum class SignatureFormat { prehashed, legacy };

/// The signature text minisign makes for `file` with this key and trusted comment.
std::string minisign_sign(const MinisignKeyPair& key, const std::filesystem::path& file,
                          std::string_view trusted_comment, SignatureFormat format = SignatureFormat::prehashed);

/// Base64 of a whole file, the form the configuration stores a public key in.
std::string base64_of_file(const std::filesystem::path& file);

}  // namespace vk::testing
