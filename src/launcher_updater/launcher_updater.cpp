/*
 * Hands the updater's content out to one operation at a time and takes it back, all under one
 * mutex. take moves the current content into a lease and leaves a Busy marker tagged with the
 * operation kind. The lease either stores new content through put_back or, when destroyed without
 * storing, calls release to leave the state idle. Both calls act only while the cell is Busy with
 * the same kind.
 */
#include "launcher_updater/launcher_updater.h"

#include "activity_gate/activity_gate.h"

namespace vk {

UpdaterLease::~UpdaterLease() {
  if (m_updater != nullptr) m_updater->release(m_kind);
}

void UpdaterLease::store(UpdaterContent content) {
  // Clearing m_updater first keeps the destructor from calling release, which would reset the
  // freshly stored content to idle. A second store does nothing.
  if (auto* updater = std::exchange(m_updater, nullptr)) updater->put_back(m_kind, std::move(content));
}

Result<UpdaterLease> LauncherUpdater::take(UpdaterOperation kind) {
  std::lock_guard lock(m_mutex);
  UpdaterContent content;
  if (auto* idle = std::get_if<UpdaterIdle>(&m_cell)) {
    content = *idle;
  } else if (auto* available = std::get_if<UpdateAvailable>(&m_cell)) {
    content = std::move(*available);
  } else if (auto* downloaded = std::get_if<UpdateDownloaded>(&m_cell)) {
    content = std::move(*downloaded);
  } else {
    return fail(std::string(kUpdaterBusy));
  }
  // While this marker stands, later take and discard calls fail with the busy error.
  m_cell = Busy{kind};
  return UpdaterLease(this, kind, std::move(content));
}

void LauncherUpdater::put_back(UpdaterOperation kind, UpdaterContent content) {
  std::lock_guard lock(m_mutex);
  const auto* busy = std::get_if<Busy>(&m_cell);
  if (busy == nullptr || busy->kind != kind) return;
  // The visit unwraps the three-way content variant so that its alternative can be assigned into
  // the four-way cell.
  std::visit([this](auto&& value) { m_cell = std::move(value); }, std::move(content));
}

void LauncherUpdater::release(UpdaterOperation kind) {
  std::lock_guard lock(m_mutex);
  const auto* busy = std::get_if<Busy>(&m_cell);
  if (busy != nullptr && busy->kind == kind) m_cell = UpdaterIdle{};
}

Result<void> LauncherUpdater::discard() {
  std::lock_guard lock(m_mutex);
  if (std::holds_alternative<Busy>(m_cell)) return fail(std::string(kUpdaterBusy));
  m_cell = UpdaterIdle{};
  return {};
}

}  // namespace vk
