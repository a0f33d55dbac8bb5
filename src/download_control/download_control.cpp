/*
 * Keeps at most one cancellable transfer in a slot guarded by a mutex. begin validates the id,
 * puts a shared DownloadOperation in the slot and gives the transfer a DownloadHandle. cancel and
 * pause find that operation by exact id and set its flags and stop signal under the same lock. The
 * handle ends the operation through complete or finish, and its destructor empties the slot when
 * neither ran. release_locked compares pointers, so a handle whose operation has left the slot
 * never clears a newer one.
 */
#include "download_control/download_control.h"

namespace vk {

bool is_valid_operation_id(std::string_view id) {
  // The bound is inclusive: 128 characters pass and 129 fail. An empty id fails.
  if (id.empty() || id.size() > 128) return false;
  // Plain ASCII range checks. Every byte of a multibyte character such as é falls outside them and
  // fails.
  for (char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

Result<DownloadHandle> DownloadControl::begin(std::optional<std::string> operation_id) {
  // The id is checked before the lock is taken, so a malformed id is reported as invalid even
  // while the slot is busy.
  if (operation_id && !is_valid_operation_id(*operation_id)) return fail(std::string(kInvalidOperationId));
  std::lock_guard lock(m_mutex);
  if (m_slot) return fail(std::string(kDownloadInProgress));
  // Shared between the slot and the handle, so the handle can still read the flags after the slot
  // lets go of it.
  auto operation = std::make_shared<DownloadOperation>();
  operation->operation_id = std::move(operation_id);
  m_slot = operation;
  return DownloadHandle(this, std::move(operation));
}

bool DownloadControl::cancel(std::string_view operation_id) { return stop(operation_id, false); }

bool DownloadControl::pause(std::string_view operation_id) { return stop(operation_id, true); }

bool DownloadControl::stop(std::string_view operation_id, bool keep_bytes) {
  std::lock_guard lock(m_mutex);
  // An operation begun without an id never matches, so it can be neither cancelled nor paused.
  if (!m_slot || !m_slot->operation_id || *m_slot->operation_id != operation_id) return false;
  // A cancel after a pause still discards: the last word wins until the transfer ends.
  m_slot->paused.store(keep_bytes);
  // paused is stored before cancelled, so is_paused, which reads cancelled first, never pairs
  // cancelled with a paused value that is out of date.
  m_slot->cancelled.store(true);
  // Wakes every wait registered on the token. A second request_stop has no further effect, but the
  // flags above are still updated.
  m_slot->cancel_signal.request_stop();
  return true;
}

bool DownloadControl::is_busy() const {
  std::lock_guard lock(m_mutex);
  return m_slot != nullptr;
}

void DownloadControl::release_locked(const DownloadOperation* operation) {
  if (m_slot.get() == operation) m_slot.reset();
}

DownloadHandle::DownloadHandle(DownloadControl* control, std::shared_ptr<DownloadOperation> operation)
    : m_control(control), m_operation(std::move(operation)) {}

// The source is left with no control and marked finished, so its destructor does nothing.
DownloadHandle::DownloadHandle(DownloadHandle&& other) noexcept
    : m_control(std::exchange(other.m_control, nullptr)),
      m_operation(std::move(other.m_operation)),
      m_finished(std::exchange(other.m_finished, true)) {}

DownloadHandle::~DownloadHandle() {
  // Skips moved-from handles and handles that have already ended through complete or finish.
  if (m_control == nullptr || m_finished) return;
  std::lock_guard lock(m_control->m_mutex);
  m_control->release_locked(m_operation.get());
}

bool DownloadHandle::is_cancelled() const { return m_operation->cancelled.load(); }

// A paused flag alone means nothing; only a cancelled operation can count as paused.
bool DownloadHandle::is_paused() const { return m_operation->cancelled.load() && m_operation->paused.load(); }

std::stop_token DownloadHandle::cancelled() const { return m_operation->cancel_signal.get_token(); }

const std::optional<std::string>& DownloadHandle::operation_id() const { return m_operation->operation_id; }

Result<void> DownloadHandle::complete(const std::function<Result<void>()>& commit) {
  std::lock_guard lock(m_control->m_mutex);
  // Both checks run under the lock cancel takes. A cancel either lands first and is refused here,
  // or it comes after release and finds the slot empty.
  if (m_control->m_slot.get() != m_operation.get()) return fail(std::string(kOperationNoLongerActive));
  if (m_operation->cancelled.load()) return fail(std::string(kDownloadCancelled));
  // commit runs while the control's non-recursive mutex is held, so it must not call begin,
  // cancel, pause or is_busy on the same control.
  auto committed = commit();
  // A failed commit returns without releasing, so the slot stays taken until finish() or the
  // destructor.
  if (!committed) return committed;
  m_control->release_locked(m_operation.get());
  m_finished = true;
  return {};
}

bool DownloadHandle::finish_and_was_cancelled() {
  std::lock_guard lock(m_control->m_mutex);
  m_control->release_locked(m_operation.get());
  m_finished = true;
  // Read under the lock after the release: no later cancel can find this operation, so the answer
  // is final.
  return m_operation->cancelled.load();
}

}  // namespace vk
