#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vk {

/// The start mark an installer asks for: it starts the launcher with VARKHOLD_START_MARK naming
/// a file, and counts the launcher as started once that file holds the running version. The
/// file is written when the view has loaded the page for the first time.
class StartMarkWin32 {
 public:
  /// Takes the request out of the environment, so that games and installers started later do
  /// not inherit it. Call before any thread starts.
  static StartMarkWin32 from_environment();

  /// Writes the version into the mark (once; later calls do nothing). A mark that cannot be
  /// written is left out: the installer then counts the start as failed.
  void write(const std::string& version);

 private:
  std::optional<std::filesystem::path> m_path;
  bool m_written = false;
};

}  // namespace vk
