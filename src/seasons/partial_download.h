#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vk {

inline constexpr std::string_view kCouldNotRemovePartialDownload = "Could not remove partial download";

/// Owns a partial download file while it is being written. Armed, it deletes the file when it
/// is cleaned up or dropped; a success disarms it and the file stays.
class PartialDownloadGuard {
 public:
  PartialDownloadGuard(std::filesystem::path path, bool armed) : m_path(std::move(path)), m_armed(armed) {}
  PartialDownloadGuard(PartialDownloadGuard&& other) noexcept
      : m_path(std::move(other.m_path)), m_armed(std::exchange(other.m_armed, false)) {}
  PartialDownloadGuard& operator=(PartialDownloadGuard&&) = delete;
  ~PartialDownloadGuard() { (void)clean_up(); }

  /// When armed, deletes the file (one already missing counts as deleted); then disarms,
  /// whatever happened. Failure: "Could not remove partial download".
  Result<void> clean_up();

  /// Keeps the file: nothing is deleted from now on.
  void disarm() { m_armed = false; }

  bool armed() const { return m_armed; }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  bool m_armed;
};

}  // namespace vk
