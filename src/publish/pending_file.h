#pragma once

// An output that is written under a temporary name beside its target and only takes the
// target's name once it has been checked, so a failed or interrupted publish never leaves a
// half-written archive, manifest or channel document where a reader would take it for done.

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk::publish {

class PendingFile {
 public:
  /// "<target>.publishing" beside the target; a leftover of an earlier run is removed.
  explicit PendingFile(std::filesystem::path target);
  ~PendingFile();  ///< removes the temporary file unless it was published
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& path() const { return m_temporary; }
  const std::filesystem::path& target() const { return m_target; }

  /// Writes the whole content to the temporary file and flushes it.
  Result<void> write(std::string_view bytes);

  /// Flushes the temporary file and renames it onto the target. Either the target has the new
  /// content, or it is as it was. Failure: "{target}: {system's text}".
  Result<void> publish();

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  bool m_published = false;
};

}  // namespace vk::publish
