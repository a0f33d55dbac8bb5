#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"

namespace vk {

inline constexpr std::string_view kDownloadCancelled = "DOWNLOAD_CANCELLED";
inline constexpr std::string_view kInvalidOperationId = "Invalid download operation ID";
inline constexpr std::string_view kDownloadInProgress = "A download is already in progress";
inline constexpr std::string_view kOperationNoLongerActive = "Download operation is no longer active";

/// 1 to 128 characters of A-Z, a-z, 0-9, '-' and '_'.
bool is_valid_operation_id(std::string_view id);

/// The transfer in the slot: who may cancel it, and whether someone did.
struct DownloadOperation {
  std::optional<std::string> operation_id;
  std::atomic<bool> cancelled{false};
  /// Stopped by a pause: the transfer ends as cancelled but keeps what it received.
  std::atomic<bool> paused{false};
  /// Fires once, on cancellation; network and disk waits register stop callbacks on it.
  std::stop_source cancel_signal;
};

class DownloadControl;

/// The running transfer's view of its slot. Dropping it unfinished empties the slot.
class DownloadHandle {
 public:
  DownloadHandle(DownloadHandle&& other) noexcept;
  DownloadHandle& operator=(DownloadHandle&&) = delete;
  ~DownloadHandle();

  bool is_cancelled() const;
  /// Cancelled by a pause rather than a cancel: what was received is to be kept.
  bool is_paused() const;
  /// Fires when the operation is cancelled: race it against every wait (stop callbacks, or
  /// stop_requested() between steps).
  std::stop_token cancelled() const;
  const std::optional<std::string>& operation_id() const;

  /// Final step of a successful operation. Under the control's lock: refuses when the slot no
  /// longer holds this operation or it was cancelled; otherwise runs `commit` and, when that
  /// succeeds, empties the slot. A failed commit leaves the slot occupied until finish().
  Result<void> complete(const std::function<Result<void>()>& commit);

  /// Every other ending: a cancelled operation reports "DOWNLOAD_CANCELLED" whatever its
  /// result was; the slot is emptied.
  template <class T>
  Result<T> finish(Result<T> result) {
    if (finish_and_was_cancelled()) return fail(std::string(kDownloadCancelled));
    return result;
  }

 private:
  friend class DownloadControl;
  DownloadHandle(DownloadControl* control, std::shared_ptr<DownloadOperation> operation);
  bool finish_and_was_cancelled();

  DownloadControl* m_control;
  std::shared_ptr<DownloadOperation> m_operation;
  bool m_finished = false;
};

/// The single slot for a cancellable transfer (a season archive download or a game update).
class DownloadControl {
 public:
  /// "Invalid download operation ID" for a malformed id (checked first), "A download is
  /// already in progress" when the slot is taken.
  Result<DownloadHandle> begin(std::optional<std::string> operation_id);

  /// Cancels the operation in the slot when it carries exactly this id; false otherwise.
  bool cancel(std::string_view operation_id);

  /// Stops the operation in the slot like cancel() (it ends with "DOWNLOAD_CANCELLED"), but
  /// asks it to keep what it received for a later attempt; false when no such operation runs.
  bool pause(std::string_view operation_id);

  bool is_busy() const;

 private:
  friend class DownloadHandle;
  /// Empties the slot when it still holds this operation. Caller holds m_mutex.
  void release_locked(const DownloadOperation* operation);
  bool stop(std::string_view operation_id, bool keep_bytes);

  mutable std::mutex m_mutex;
  std::shared_ptr<DownloadOperation> m_slot;
};

}  // namespace vk
