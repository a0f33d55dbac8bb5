/*
 * Makes and removes the per-test scratch folder, with one constructor and destructor for Windows
 * and one for POSIX. Windows picks a random name itself, while POSIX uses mkdtemp. The file also
 * provides the whole-file text helpers and the lookup of the build tree that the test runners use
 * to find their programs.
 */
#include "testing/scratch_dir.h"

#ifdef _WIN32
#include <random>

#include <fmt/format.h>

#include "platform/fs.h"
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vk::testing {

#ifdef _WIN32
ScratchDir::ScratchDir() {
  std::random_device random;
  // Up to 100 random names are tried; create_directory returns false when the folder already
  // exists, so a clash moves on to another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / fmt::format("vk-test-{:08x}", random());
    if (std::filesystem::create_directory(candidate)) {
      m_path = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("could not make a scratch folder");
}

ScratchDir::~ScratchDir() {
  // Tests leave links and junctions behind: the removal must never walk into them.
  (void)platform::remove_tree(m_path);
}
#else
ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer itself, which is why a mutable string is passed and
  // then kept as the path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Folders made read-only by a test must not survive it.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symbolic links are skipped so folders outside the scratch tree keep their permissions. Owner
    // rights are added before the iterator moves on, so it can descend into the folder and
    // remove_all can delete its entries.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // Errors are ignored: a destructor cannot report them.
  std::filesystem::remove_all(m_path, ignored);
}
#endif

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A failed open or write shows only in the stream's state, checked once here.
  if (!out) throw std::runtime_error("could not write " + path.string());
}

// A file that cannot be opened yields an empty string rather than an error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::filesystem::path build_dir() {
  // The environment variable wins when set; otherwise the current folder is taken as the build
  // tree.
  if (const char* dir = std::getenv("VARKHOLD_TEST_BIN_DIR")) return dir;
  return std::filesystem::current_path();
}

}  // namespace vk::testing
