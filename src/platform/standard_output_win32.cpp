/*
 * Switches standard input and output to binary mode for the C runtime, and writes standard output
 * through its Windows handle in chunks of at most 1 MiB, so each count fits a DWORD.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/standard_output.h"

namespace vk::platform {

void use_standard_streams_for_bytes() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

bool write_standard_output(std::string_view bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // No standard output attached counts as a reader that is gone.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr)) return false;
    // Only the bytes reported written are dropped; a short write goes round again.
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace vk::platform
