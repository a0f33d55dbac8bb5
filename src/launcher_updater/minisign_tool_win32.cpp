// The minisign program is a Linux one here: keys and signatures are made on the Linux side of
// the machine (src/testing/linux_side.py), which the test is given with vk_use_linux_side.
#include "launcher_updater/minisign_tool.h"

#include <sodium.h>

#include "testing/linux_side.h"
#include "testing/scratch_dir.h"

namespace vk::testing {

MinisignKeyPair make_minisign_key_pair(const std::filesystem::path& folder, std::string_view name) {
  MinisignKeyPair pair{folder / (std::string(name) + ".pub"), folder / (std::string(name) + ".key")};
  const auto made = LinuxSide::ask_once({{"op", "minisign_key_pair"}});
  write_text(pair.public_key, made["public_key"].get<std::string>());
  write_text(pair.secret_key, made["secret_key"].get<std::string>());
  return pair;
}

std::string minisign_sign(const MinisignKeyPair& key, const std::filesystem::path& file,
                          std::string_view trusted_comment, SignatureFormat format) {
  const auto made = LinuxSide::ask_once({{"op", "minisign_sign"},
                                         {"secret_key", read_text(key.secret_key)},
                                         {"file_base64", base64_of_file(file)},
                                         {"trusted_comment", trusted_comment},
                                         {"legacy", format == SignatureFormat::legacy}});
  // Left beside the file, as the program itself does.
  auto signature = file;
  signature += ".minisig";
  write_text(signature, made["signature"].get<std::string>());
  return made["signature"];
}

}  // namespace vk::testing
