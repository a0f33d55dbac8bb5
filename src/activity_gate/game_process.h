#pragma once

#include <cstdint>
#include <set>

#include "platform/process.h"

namespace vk {

/// A game the launcher started, with every process id known to belong to it.
class GameProcess {
 public:
  explicit GameProcess(platform::ChildProcess process);

  /// Whether any process of the game is still alive. Each call also grows the tracked set
  /// with the descendants it finds, so a starter that hands over to the real game and exits
  /// is followed to that game.
  bool is_running();

  pid_t pid() const { return m_process.pid(); }
  const std::set<std::uint32_t>& tracked_pids() const { return m_tracked; }

 private:
  platform::ChildProcess m_process;
  std::set<std::uint32_t> m_tracked;
};

/// The liveness decision itself, given the started process's exit state and a snapshot; grows
/// `tracked` to a fixed point. Kept apart so that it can be checked on fixed snapshots.
bool decide_running(platform::ExitState started, std::uint32_t started_pid,
                    const std::vector<platform::ProcessEntry>& snapshot,
                    std::set<std::uint32_t>& tracked);

}  // namespace vk
