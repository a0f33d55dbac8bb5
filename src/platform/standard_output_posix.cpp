/*
 * Ignores SIGPIPE so a write to a closed pipe fails with an error, and writes standard output in a
 * loop until all bytes are gone.
 */
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/standard_output.h"

namespace vk::platform {

void use_standard_streams_for_bytes() { std::signal(SIGPIPE, SIG_IGN); }

bool write_standard_output(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write drops only the bytes written, and the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace vk::platform
