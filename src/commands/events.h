#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vk {

/// The one-way channel from the core to every page. Emission is best effort: false means the
/// event could not be delivered.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

inline constexpr std::string_view kGameDownloadProgress = "game-download-progress";
inline constexpr std::string_view kGameInstallProgress = "game-install-progress";
inline constexpr std::string_view kGameUpdateProgress = "game-update-progress";
inline constexpr std::string_view kLauncherUpdateProgress = "launcher-update-progress";

/// The four progress payloads, keys in their fixed order. A percent that is absent or not
/// finite is sent as null.
Json game_download_progress(const std::optional<std::string>& operation_id, std::uint64_t downloaded_bytes,
                            std::optional<std::uint64_t> total_bytes, std::optional<double> percent);
Json game_install_progress(const std::optional<std::string>& operation_id, std::string_view phase,
                           std::optional<double> percent, std::uint64_t extracted_bytes,
                           std::optional<std::uint64_t> total_bytes);
Json game_update_progress(const std::optional<std::string>& operation_id, std::string_view phase,
                          std::uint64_t downloaded_bytes, std::uint64_t total_bytes,
                          std::optional<double> percent);
Json launcher_update_progress(std::string_view phase, std::uint64_t downloaded_bytes,
                              std::optional<std::uint64_t> total_bytes, std::optional<double> percent);

/// Whole-percent throttling shared by every transfer: p = done / total * 100, capped at 99 while
/// work goes on; an event is due when floor(p) is above the last one reported, so the percent
/// never goes back when a transfer has to start again.
class PercentReporter {
 public:
  /// The unrounded percent to report now, or nullopt when the whole percent has not changed
  /// (or the total is unknown or zero).
  std::optional<double> next(std::uint64_t done, std::optional<std::uint64_t> total);

 private:
  std::optional<std::uint64_t> m_last_whole;
};

}  // namespace vk
