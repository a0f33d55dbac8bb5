/*
 * Makes test keys and signatures by running the installed minisign program through the shell, with
 * all of its output discarded. Each command that exits non-zero throws with the command text, so a
 * missing or failing tool stops the test instead of leaving files absent.
 */
#include "launcher_updater/minisign_tool.h"

#include <cstdlib>
#include <stdexcept>

#include "testing/scratch_dir.h"

namespace vk::testing {

namespace {

// Single quotes keep spaces in scratch paths intact for the shell. This relies on the path itself
// holding no single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

MinisignKeyPair make_minisign_key_pair(const std::filesystem::path& folder, std::string_view name) {
  MinisignKeyPair pair{folder / (std::string(name) + ".pub"), folder / (std::string(name) + ".key")};
  // The -W flag makes a key with no password, so signing needs no prompt. The -f flag lets a pair
  // of the same name be remade over existing files.
  run("minisign -G -W -f -p " + quoted(pair.public_key) + " -s " + quoted(pair.secret_key) + " >/dev/null 2>&1");
  return pair;
}

std::string minisign_sign(const MinisignKeyPair& key, const std::filesystem::path& file,
                          std::string_view trusted_comment, SignatureFormat format) {
  auto signature = file;
  signature += ".minisig";
  // Trusted comments in tests are plain words, so single quotes keep them intact.
  run("minisign -S " + std::string(format == SignatureFormat::legacy ? "-l " : "") + "-s " +
      quoted(key.secret_key) + " -m " + quoted(file) + " -x " + quoted(signature) + " -t '" +
      std::string(trusted_comment) + "' >/dev/null 2>&1");
  return read_text(signature);
}

}  // namespace vk::testing
