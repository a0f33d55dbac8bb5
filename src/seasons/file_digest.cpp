#include "seasons/file_digest.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>
#include <memory>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/fs.h"

namespace vk {

namespace {
constexpr std::size_t kReadSize = 1 << 20;
}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(errno)));
  return sha256_descriptor(file.get());
}

Result<std::string> sha256_descriptor(int fd) {
  // Not zero-filled: every byte used is read first, and clearing a megabyte per file is a cost
  // of its own when a season has thousands of small ones.
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadSize);
  Sha256 digest;
  while (true) {
    const ssize_t n = ::read(fd, buffer.get(), kReadSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(errno)));
    }
    if (n == 0) break;
    digest.update(std::span(buffer.get(), static_cast<std::size_t>(n)));
  }
  return digest.finish();
}

}  // namespace vk
