#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "activity_gate/game_process.h"
#include "base/result.h"

namespace vk {

inline constexpr std::string_view kUpdaterBusy = "UPDATER_BUSY";
inline constexpr std::string_view kUpdaterGameBusy = "UPDATER_GAME_BUSY";

class ActivityGate;

/// A hold of an ordinary game operation; released when dropped.
class SharedActivity {
 public:
  SharedActivity(SharedActivity&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
  SharedActivity& operator=(SharedActivity&&) = delete;
  ~SharedActivity();

 private:
  friend class ActivityGate;
  explicit SharedActivity(ActivityGate* gate) : m_gate(gate) {}
  ActivityGate* m_gate;
};

/// The hold of the one exclusive operation; released when dropped.
class ExclusiveActivity {
 public:
  ExclusiveActivity(ExclusiveActivity&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
  ExclusiveActivity& operator=(ExclusiveActivity&&) = delete;
  ~ExclusiveActivity();

 private:
  friend class ActivityGate;
  explicit ExclusiveActivity(ActivityGate* gate) : m_gate(gate) {}
  ActivityGate* m_gate;
};

/// Keeps ordinary game operations (download, installation, inspection, launch) apart from the
/// exclusive ones (applying a game update, installing a launcher update), and remembers the
/// games the launcher started. Never waits: a request that cannot be granted fails at once.
class ActivityGate {
 public:
  /// "UPDATER_BUSY" while an exclusive operation runs.
  Result<SharedActivity> enter_shared();

  /// "UPDATER_BUSY" while another exclusive operation runs; otherwise forgets games that have
  /// ended, then "UPDATER_GAME_BUSY" while an ordinary operation runs or a started game lives.
  Result<ExclusiveActivity> enter_exclusive();

  /// Hands a started game over to the gate once its start-up watch has ended.
  void add_running_game(GameProcess game);

  /// For tests and diagnostics.
  std::uint64_t active_operations() const;
  std::size_t running_games() const;

 private:
  friend class SharedActivity;
  friend class ExclusiveActivity;
  void leave_shared();
  void leave_exclusive();

  mutable std::mutex m_mutex;
  std::vector<GameProcess> m_running_games;
  std::uint64_t m_active_operations = 0;
  bool m_exclusive = false;
};

}  // namespace vk
