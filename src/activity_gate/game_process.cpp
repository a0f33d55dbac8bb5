#include "activity_gate/game_process.h"

namespace vk {

GameProcess::GameProcess(platform::ChildProcess process) : m_process(std::move(process)) {
  m_tracked.insert(static_cast<std::uint32_t>(m_process.pid()));
}

bool decide_running(platform::ExitState started, std::uint32_t started_pid,
                    const std::vector<platform::ProcessEntry>& snapshot,
                    std::set<std::uint32_t>& tracked) {
  // Grow the set to a fixed point: children of tracked processes, and members of the game's
  // own session (descendants whose parent exited and who were handed to another parent).
  bool added = true;
  while (added) {
    added = false;
    for (const auto& entry : snapshot) {
      if (tracked.contains(entry.pid)) continue;
      if (tracked.contains(entry.parent_pid) || entry.session_id == started_pid) {
        tracked.insert(entry.pid);
        added = true;
      }
    }
  }
  if (started != platform::ExitState::exited) return true;
  for (const auto& entry : snapshot) {
    if (tracked.contains(entry.pid)) return true;
  }
  return false;
}

bool GameProcess::is_running() {
  const platform::ExitState started = m_process.poll_exit();
  auto snapshot = platform::process_snapshot();
  if (!snapshot) return true;
  return decide_running(started, static_cast<std::uint32_t>(m_process.pid()), *snapshot, m_tracked);
}

}  // namespace vk
