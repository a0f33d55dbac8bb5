/*
 * Grants holds without ever waiting: any number of shared holds, counted in m_active_operations,
 * or one exclusive hold, flagged by m_exclusive, all checked and changed under one mutex. The hold
 * objects call leave_shared or leave_exclusive from their destructors, and a moved-from hold has a
 * null gate and releases nothing. Ended games are erased only inside enter_exclusive.
 */
#include "activity_gate/activity_gate.h"

#include <algorithm>

namespace vk {

SharedActivity::~SharedActivity() {
  if (m_gate) m_gate->leave_shared();
}

ExclusiveActivity::~ExclusiveActivity() {
  if (m_gate) m_gate->leave_exclusive();
}

Result<SharedActivity> ActivityGate::enter_shared() {
  std::lock_guard lock(m_mutex);
  if (m_exclusive) return fail(std::string(kUpdaterBusy));
  ++m_active_operations;
  return SharedActivity(this);
}

Result<ExclusiveActivity> ActivityGate::enter_exclusive() {
  std::lock_guard lock(m_mutex);
  if (m_exclusive) return fail(std::string(kUpdaterBusy));
  // Forget the games that have ended (keeping the order of the others), even when the request
  // is then refused.
  std::erase_if(m_running_games, [](GameProcess& game) { return !game.is_running(); });
  // Checked after pruning, so a game that has just ended no longer blocks; e.g. one shared hold
  // and no live games still gives UPDATER_GAME_BUSY.
  if (m_active_operations > 0 || !m_running_games.empty()) return fail(std::string(kUpdaterGameBusy));
  m_exclusive = true;
  return ExclusiveActivity(this);
}

void ActivityGate::add_running_game(GameProcess game) {
  std::lock_guard lock(m_mutex);
  m_running_games.push_back(std::move(game));
}

std::uint64_t ActivityGate::active_operations() const {
  std::lock_guard lock(m_mutex);
  return m_active_operations;
}

std::size_t ActivityGate::running_games() const {
  std::lock_guard lock(m_mutex);
  return m_running_games.size();
}

void ActivityGate::leave_shared() {
  std::lock_guard lock(m_mutex);
  // The guard keeps the unsigned count from wrapping below zero.
  if (m_active_operations > 0) --m_active_operations;
}

void ActivityGate::leave_exclusive() {
  std::lock_guard lock(m_mutex);
  m_exclusive = false;
}

}  // namespace vk
