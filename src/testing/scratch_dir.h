#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it when the
/// test ends.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

/// Writes a file, creating its parent folders.
void write_text(const std::filesystem::path& path, std::string_view text);
std::string read_text(const std::filesystem::path& path);

/// The build tree's top folder (where the programs under test are).
std::filesystem::path build_dir();

}  // namespace vk::testing
