/*
 * Writes an output under "<target>.publishing" and renames it onto the target only in publish.
 * Until then the destructor removes the temporary file, so an abandoned PendingFile leaves the
 * target as it was. The constructor also removes a leftover from an earlier run.
 */
#include "publish/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/file_descriptor.h"
#include "platform/fs.h"

namespace vk::publish {

namespace fs = std::filesystem;

PendingFile::PendingFile(fs::path target) : m_target(std::move(target)) {
  m_temporary = m_target;
  m_temporary += ".publishing";
  std::error_code ignored;
  fs::remove(m_temporary, ignored);
}

PendingFile::~PendingFile() {
  if (m_published) return;
  std::error_code ignored;
  fs::remove(m_temporary, ignored);
}

Result<void> PendingFile::write(std::string_view bytes) {
  // Because of O_TRUNC, each write replaces the whole content.
  platform::FileDescriptor file(::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.valid()) return fail(fmt::format("{}: {}", m_temporary.string(), platform::os_error_text(errno)));
  if (auto written = platform::write_all(file.get(), bytes); !written) {
    return fail(fmt::format("{}: {}", m_temporary.string(), written.error()));
  }
  if (auto closed = file.close(); !closed) return fail(fmt::format("{}: {}", m_temporary.string(), closed.error()));
  return {};
}

Result<void> PendingFile::publish() {
  platform::FileDescriptor file(::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC));
  // The file is reopened only to flush it, so its bytes are on disk before the target name points
  // at them.
  if (!file.valid() || ::fsync(file.get()) != 0) {
    return fail(fmt::format("{}: {}", m_temporary.string(), platform::os_error_text(errno)));
  }
  if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    return fail(fmt::format("{}: {}", m_target.string(), platform::os_error_text(errno)));
  }
  m_published = true;
  // A bare target such as "latest.json" lives in the current folder. The folder flush's result is
  // ignored because the rename has already succeeded.
  const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
  (void)platform::flush_directory(folder);
  return {};
}

}  // namespace vk::publish
