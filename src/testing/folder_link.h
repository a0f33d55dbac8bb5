#pragma once

#include <filesystem>

#include "base/result.h"
#include "testing/wine.h"

namespace vk::testing {

/// Makes `link` a link to the folder `target`, the way the system at hand allows: a symbolic
/// link where the account may make one, else a junction. Under Wine, which makes neither, a
/// symbolic link on the Unix side, which Wine shows as a reparse point. Failure: why none of
/// these could be made (the test then skips with that reason).
Result<void> make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target);

/// Makes `link` a symbolic link to the file `target`. Under Wine, which shows a Unix link to a
/// file as the plain file it points to, none can be made: the failure says so, and the test
/// skips with that reason, leaving the case to a Windows machine.
Result<void> make_file_link(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace vk::testing
