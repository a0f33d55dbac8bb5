#include "seasons/partial_download.h"

#include <unistd.h>

#include <cerrno>

namespace vk {

Result<void> PartialDownloadGuard::clean_up() {
  if (!m_armed) return {};
  m_armed = false;
  if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) return fail(std::string(kCouldNotRemovePartialDownload));
  return {};
}

}  // namespace vk
