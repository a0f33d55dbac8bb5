#include "seasons/file_digest.h"

#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <span>

#include "platform/fs.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

namespace vk {

namespace {

constexpr std::size_t kReadSize = 1 << 20;

/// Hashes what `read` hands out until it returns 0. Not zero-filled: every byte used is read
/// first, and clearing a megabyte per file is a cost of its own when a season has thousands of
/// small ones.
template <class Read>
Result<std::string> digest_reads(Read read) {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadSize);
  Sha256 digest;
  while (true) {
    auto n = read(std::span(buffer.get(), kReadSize));
    if (!n) return fail(fmt::format("Cannot read ZIP: {}", n.error()));
    if (*n == 0) break;
    digest.update(std::span(buffer.get(), *n));
  }
  return digest.finish();
}

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  auto file = platform::ReadableFile::open(path);
  if (!file) return fail(fmt::format("Cannot open ZIP: {}", file.error()));
  return sha256_of(*file);
}

Result<std::string> sha256_of(platform::ReadableFile& file) {
  return digest_reads([&](std::span<std::byte> buffer) { return file.read(buffer); });
}

Result<std::string> sha256_of(platform::LinkFreeFile& file) {
  return digest_reads([&](std::span<std::byte> buffer) -> Result<std::size_t> {
    auto n = file.read(buffer);
    if (!n) return fail(platform::os_error_text(n.error()));
    return *n;
  });
}

#ifndef _WIN32
Result<std::string> sha256_descriptor(int fd) {
  return digest_reads([fd](std::span<std::byte> buffer) -> Result<std::size_t> {
    while (true) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return fail(platform::os_error_text(errno));
    }
  });
}
#endif

}  // namespace vk
