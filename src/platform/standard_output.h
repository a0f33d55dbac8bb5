#pragma once

#include <string_view>

namespace vk::platform {

/// Sets the program's standard input and output up to carry bytes: on Windows they leave text
/// mode (no "\r\n" for "\n", no end of input at Ctrl-Z); on POSIX a reader that went away ends
/// writes with an error instead of the SIGPIPE signal.
void use_standard_streams_for_bytes();

/// Writes all of `bytes` to standard output, resuming after short writes; false once the
/// reader is gone.
bool write_standard_output(std::string_view bytes);

}  // namespace vk::platform
