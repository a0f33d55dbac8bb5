#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk::platform {

/// A new folder under the system's temporary folder that only this user can enter, named
/// `prefix` and a random part. Failure: the operating system's error text.
Result<std::filesystem::path> make_private_folder(std::string_view prefix);

/// Writes `bytes` to `name` in `folder` as a new program only this user can read and run: the
/// file must not exist yet (nor be a link), and it is flushed to stable storage before this
/// returns. On Windows the name gets the ".exe" ending a program there carries. Answers the
/// program's path. Failure: the operating system's error text.
Result<std::filesystem::path> write_private_program(const std::filesystem::path& folder, std::string_view name,
                                                    std::string_view bytes);

}  // namespace vk::platform
