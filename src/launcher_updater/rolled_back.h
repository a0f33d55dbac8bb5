#pragma once

// The release the installer had to roll back: installed, it did not start, and the version that
// ran before came back. The installer names it in a small file of the launcher's application
// data folder so that automatic updates do not install it again and again.

#include <filesystem>
#include <string_view>

namespace vk {

inline constexpr std::string_view kRolledBackFileName = "rolled-back-launcher-version";

/// Whether `offered` is the version that was rolled back. A memory that no longer matters (an
/// offered release newer than it, or a running launcher at or past it) is deleted.
bool did_not_start_last_time(const std::filesystem::path& app_data_dir, std::string_view running_version,
                             std::string_view offered_version);

}  // namespace vk
