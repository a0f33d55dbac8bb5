/*
 * Removes the guarded file only while armed, disarming first so a failed removal is never retried.
 */
#include "seasons/partial_download.h"

#include "platform/fs.h"

namespace vk {

Result<void> PartialDownloadGuard::clean_up() {
  if (!m_armed) return {};
  m_armed = false;
  if (!platform::remove_file(m_path)) return fail(std::string(kCouldNotRemovePartialDownload));
  return {};
}

}  // namespace vk
