/*
 * Makes an owner-only temporary folder and writes an owner-only executable into it on POSIX
 * systems. make_private_folder lets mkdtemp choose a unique folder under the system temporary
 * folder. write_private_program then creates the program there, refusing any existing name, and
 * flushes it to disk before answering its path.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/fs.h"
#include "platform/private_files.h"

namespace vk::platform {

Result<std::filesystem::path> make_private_folder(std::string_view prefix) {
  std::error_code error;
  const auto base = std::filesystem::temp_directory_path(error);
  if (error) return fail(os_error_text(error));
  // mkdtemp makes the folder with mode 0700.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp overwrites the six trailing X characters in place, so pattern names the folder that
  // was actually made.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(os_error_text(errno));
  return std::filesystem::path(pattern);
}

Result<std::filesystem::path> write_private_program(const std::filesystem::path& folder, std::string_view name,
                                                    std::string_view bytes) {
  const auto path = folder / name;
  // O_EXCL with O_CREAT fails on any existing name, and O_NOFOLLOW refuses a link in the last
  // component.
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU));
  if (!file.valid()) return fail(os_error_text(errno));
  // The mode asked for at creation is narrowed by the umask; set it exactly.
  if (::fchmod(file.get(), S_IRWXU) != 0) return fail(os_error_text(errno));
  VK_TRY_VOID(write_all(file.get(), bytes));
  if (::fsync(file.get()) != 0) return fail(os_error_text(errno));
  VK_TRY_VOID(file.close());
  return path;
}

}  // namespace vk::platform
