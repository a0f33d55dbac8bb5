#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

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
  std::map<std::uint32_t, std::uint64_t> m_start_times;
};

/// The liveness decision itself, given the started process's exit state and a snapshot; grows
/// `tracked` to a fixed point. `start_times` remembers when tracked processes started (where the
/// system says), so that a process that started before the tracked one holding its parent's id
/// (an id reused) is not taken for its child. Kept apart so that it can be checked on fixed
/// snapshots.
bool decide_running(platform::ExitState started, std::uint32_t started_pid,
                    const std::vector<platform::ProcessEntry>& snapshot, std::set<std::uint32_t>& tracked,
                    std::map<std::uint32_t, std::uint64_t>& start_times);

/// The same without start times remembered between calls.
inline bool decide_running(platform::ExitState started, std::uint32_t started_pid,
                           const std::vector<platform::ProcessEntry>& snapshot, std::set<std::uint32_t>& tracked) {
  std::map<std::uint32_t, std::uint64_t> start_times;
  return decide_running(started, started_pid, snapshot, tracked, start_times);
}

}  // namespace vk
