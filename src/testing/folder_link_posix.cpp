/*
 * Makes folder and file symbolic links through std::filesystem, turning any error into a failed
 * Result that carries the system's error text; there is no fallback.
 */
#include "testing/folder_link.h"

#include <system_error>

#include "platform/fs.h"

namespace vk::testing {

Result<void> make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  if (error) return fail(platform::os_error_text(error));
  return {};
}

Result<void> make_file_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  if (error) return fail(platform::os_error_text(error));
  return {};
}

}  // namespace vk::testing
