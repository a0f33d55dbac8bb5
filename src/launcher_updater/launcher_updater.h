#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "launcher_updater/update_policy.h"
#include "base/result.h"

namespace vk {

inline constexpr std::string_view kUpdaterNotConfigured = "UPDATER_NOT_CONFIGURED";
inline constexpr std::string_view kUpdaterCheckFailed = "UPDATER_CHECK_FAILED";
inline constexpr std::string_view kUpdaterNoUpdate = "UPDATER_NO_UPDATE";
inline constexpr std::string_view kUpdaterDownloadFailed = "UPDATER_DOWNLOAD_FAILED";
inline constexpr std::string_view kUpdaterNotDownloaded = "UPDATER_NOT_DOWNLOADED";
inline constexpr std::string_view kUpdaterInstallFailed = "UPDATER_INSTALL_FAILED";

/// What the updater knows while nobody is working on it.
struct UpdaterIdle {};
struct UpdateAvailable {
  UpdateRecord update;
};
struct UpdateDownloaded {
  UpdateRecord update;
  std::string installer;  ///< the complete, verified installer
};
using UpdaterContent = std::variant<UpdaterIdle, UpdateAvailable, UpdateDownloaded>;

enum class UpdaterOperation { check, download, install };

class LauncherUpdater;

/// The right to work on the updater's content, taken out of the state. It ends by storing new
/// content, or, when dropped without one, leaves the state idle.
class UpdaterLease {
 public:
  UpdaterLease(UpdaterLease&& other) noexcept
      : m_updater(std::exchange(other.m_updater, nullptr)), m_kind(other.m_kind), m_content(std::move(other.m_content)) {}
  UpdaterLease& operator=(UpdaterLease&&) = delete;
  ~UpdaterLease();

  /// The content as it was when the lease was taken.
  UpdaterContent& content() { return m_content; }
  /// Ends the lease with this content in the state.
  void store(UpdaterContent content);

 private:
  friend class LauncherUpdater;
  UpdaterLease(LauncherUpdater* updater, UpdaterOperation kind, UpdaterContent content)
      : m_updater(updater), m_kind(kind), m_content(std::move(content)) {}
  LauncherUpdater* m_updater;
  UpdaterOperation m_kind;
  UpdaterContent m_content;
};

/// The launcher self-update state: idle, an update available, one downloaded, or busy while
/// one check, download or installation works on it. The lock is held only to take or put back
/// the content, never across network or installer work.
class LauncherUpdater {
 public:
  LauncherUpdater() = default;

  /// "UPDATER_BUSY" while another operation holds the content.
  Result<UpdaterLease> take(UpdaterOperation kind);

  /// Forgets what is known; "UPDATER_BUSY" while an operation holds the content.
  Result<void> discard();

 private:
  friend class UpdaterLease;
  struct Busy {
    UpdaterOperation kind;
  };
  void put_back(UpdaterOperation kind, UpdaterContent content);
  void release(UpdaterOperation kind);

  std::mutex m_mutex;
  std::variant<UpdaterIdle, UpdateAvailable, UpdateDownloaded, Busy> m_cell;
};

}  // namespace vk
