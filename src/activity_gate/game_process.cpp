#include "activity_gate/game_process.h"

namespace vk {

GameProcess::GameProcess(platform::ChildProcess process) : m_process(std::move(process)) {
  m_tracked.insert(static_cast<std::uint32_t>(m_process.pid()));
}

namespace {

/// Whether `entry` started before the tracked process now known by its parent's id: then that
/// id was reused, and the tracked process is not its parent.
bool older_than_its_parent(const platform::ProcessEntry& entry,
                           const std::map<std::uint32_t, std::uint64_t>& start_times) {
  const auto parent = start_times.find(entry.parent_pid);
  return entry.started != 0 && parent != start_times.end() && entry.started < parent->second;
}

}  // namespace

bool decide_running(platform::ExitState started, std::uint32_t started_pid,
                    const std::vector<platform::ProcessEntry>& snapshot, std::set<std::uint32_t>& tracked,
                    std::map<std::uint32_t, std::uint64_t>& start_times) {
  for (const auto& entry : snapshot) {
    if (entry.started != 0 && tracked.contains(entry.pid)) start_times.try_emplace(entry.pid, entry.started);
  }
  // Grow the set to a fixed point: children of tracked processes, and members of the game's
  // own session (descendants whose parent exited and who were handed to another parent).
  bool added = true;
  while (added) {
    added = false;
    for (const auto& entry : snapshot) {
      if (tracked.contains(entry.pid)) continue;
      const bool child = tracked.contains(entry.parent_pid) && !older_than_its_parent(entry, start_times);
      if (child || entry.session_id == started_pid) {
        tracked.insert(entry.pid);
        if (entry.started != 0) start_times.try_emplace(entry.pid, entry.started);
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
  return decide_running(started, static_cast<std::uint32_t>(m_process.pid()), *snapshot, m_tracked, m_start_times);
}

}  // namespace vk
