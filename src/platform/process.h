#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace vk::platform {

/// One process of the system as a snapshot sees it.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  /// The session the process belongs to. Games are started as session leaders, so a game's
  /// descendants keep its session even after the system re-parents them when a starter exits
  /// (POSIX hands orphans to another process, which hides the original parent). Windows never
  /// re-parents and has no such session: there it is always 0, and the parent ids tell all.
  std::uint32_t session_id = 0;
  /// When it started, in the system's own units (Windows: its creation time), 0 when unknown.
  /// Windows reuses process ids and keeps a dead parent's id in its children's entries, so a
  /// process that started before the one now holding its parent's id is not that one's child.
  std::uint64_t started = 0;
};

/// Every live process of the system (zombies, which have already ended, are left out).
Result<std::vector<ProcessEntry>> process_snapshot();

/// Whether a child has ended, asked without waiting for it.
enum class ExitState { running, exited, unknown };

/// A process this program started. Dropping it neither waits for nor ends the process.
class ChildProcess {
 public:
#ifdef _WIN32
  /// Takes over the process handle, which is closed when the object is dropped.
  ChildProcess(void* process_handle, pid_t pid) : m_pid(pid), m_handle(process_handle) {}
  ~ChildProcess();
  /// The process handle (for waiting or ending it); still owned by this object.
  void* native_handle() const { return m_handle; }
#else
  explicit ChildProcess(pid_t pid) : m_pid(pid) {}
  ~ChildProcess() = default;
#endif
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }

  /// Non-waiting exit test. Once the exit has been seen (and the child reaped) it stays exited.
  ExitState poll_exit();

 private:
  pid_t m_pid = -1;
  bool m_exited = false;
#ifdef _WIN32
  void* m_handle = nullptr;
#endif
};

/// Where a started program's standard input, output and error lead.
enum class StandardStreams {
  inherited,  ///< this process's own
  discarded,  ///< /dev/null, for a starter whose own streams carry something else (a protocol)
};

struct SpawnRequest {
  std::filesystem::path program;
  std::filesystem::path working_directory;
  /// The complete environment of the new process, "NAME=value" each.
  std::vector<std::string> environment;
  /// Command-line arguments after the program name.
  std::vector<std::string> arguments = {};
  StandardStreams streams = StandardStreams::inherited;
};

/// Starts a program with the given arguments, working folder and exact environment, as the
/// leader of a new session (on Windows: a new process group). It gets descriptors 0 to 2 (as
/// `streams` says) and no other: a socket, pipe or file this process has open, close-on-exec
/// (or inheritable) or not, is never handed on.
/// Failure: the operating system's error text.
Result<ChildProcess> spawn_process(const SpawnRequest& request);

/// This process's own environment, "NAME=value" each.
std::vector<std::string> current_environment();

/// The full path of the program a process runs. Failure: the operating system's error text.
Result<std::filesystem::path> process_image_path(std::uint32_t pid);

/// This process's id.
std::uint32_t own_process_id();

/// When this process started, as text that tells it apart from a later process given the same
/// id (the kernel's start tick on Linux, the creation time on Windows); nothing when unknown.
std::optional<std::string> own_start_mark();

/// The full path of this program. Failure: the operating system's error text.
Result<std::filesystem::path> own_program_path();

}  // namespace vk::platform
