/*
 * Implements the process interface on Linux by reading /proc and starting programs with
 * posix_spawn. process_snapshot lists the numeric /proc entries and parses each one's stat file
 * through read_stat. spawn_process builds the file actions and attributes that give the child its
 * own session, a default signal setup and only descriptors 0 to 2. ChildProcess then tracks that
 * child by pid and reaps it with waitpid. The other functions read this process's environment,
 * start tick and program path from environ and /proc/self.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/fs.h"

// The C library's environment array, copied by current_environment.
extern char** environ;

namespace vk::platform {

namespace {

// Accepts only text that is wholly a decimal number within 32 bits: "123" gives 123, while "self",
// "12a", "" or 4294967296 give nothing.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// Reads /proc/<pid>/stat. The command name sits in parentheses and may itself contain
/// spaces and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessEntry> read_stat(std::uint32_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  // A single read is relied on to reach the four fields used; the last byte of the buffer is left
  // unread.
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(n));
  const auto close_paren = text.rfind(')');
  if (close_paren == std::string_view::npos) return std::nullopt;
  // Example: "12 (a) b) S 1 12 12 …" is cut after the last ')' to " S 1 12 12 …", so a name
  // holding ") " cannot shift the fields.
  text.remove_prefix(close_paren + 1);
  // Fields after the name: state ppid pgrp session ...
  std::string_view fields[4];
  // Each field is the text up to the next space after leading spaces; if the text runs out, the
  // fields left over stay empty and parse_u32 rejects them.
  for (auto& field : fields) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto end = text.find(' ');
    field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  // Z, X and x are the states of processes that have already ended; they are left out, as the
  // header promises for zombies.
  if (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return std::nullopt;
  auto parent = parse_u32(fields[1]);
  auto session = parse_u32(fields[3]);
  if (!parent || !session) return std::nullopt;
  // started stays 0 here, which ProcessEntry documents as unknown.
  return ProcessEntry{pid, *parent, *session};
}

}  // namespace

Result<std::vector<ProcessEntry>> process_snapshot() {
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  // The deleter closes the directory on every return below.
  std::unique_ptr<DIR, CloseDir> dir(::opendir("/proc"));
  if (!dir) return fail(os_error_text(errno));
  std::vector<ProcessEntry> entries;
  while (true) {
    // Only readdir's own errno tells a failed listing from its end; a read of a process that
    // vanished meanwhile leaves ENOENT behind, so clear it before every call.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    auto pid = parse_u32(entry->d_name);
    if (!pid) continue;
    // A process that ends between the listing and the read simply is not in the snapshot.
    if (auto stat = read_stat(*pid)) entries.push_back(*stat);
  }
  if (errno != 0) return fail(os_error_text(errno));
  return entries;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_exited(other.m_exited) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  m_pid = std::exchange(other.m_pid, -1);
  m_exited = other.m_exited;
  return *this;
}

// Once m_exited is set, the result is answered from it alone, because the child has been reaped
// and a second waitpid for it would fail.
ExitState ChildProcess::poll_exit() {
  if (m_exited) return ExitState::exited;
  if (m_pid <= 0) return ExitState::unknown;
  int status = 0;
  // WNOHANG makes waitpid answer 0 while the child runs and its pid once it has reaped it; -1 (for
  // instance when someone else reaped it) falls through to unknown.
  const pid_t rc = ::waitpid(m_pid, &status, WNOHANG);
  if (rc == 0) return ExitState::running;
  if (rc == m_pid) {
    m_exited = true;
    return ExitState::exited;
  }
  return ExitState::unknown;
}

Result<ChildProcess> spawn_process(const SpawnRequest& request) {
  posix_spawn_file_actions_t actions;
  // Both objects are initialised before Cleanup exists, so its destructor destroys them on every
  // return that follows.
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  struct Cleanup {
    posix_spawn_file_actions_t* a;
    posix_spawnattr_t* b;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(a);
      posix_spawnattr_destroy(b);
    }
  } cleanup{&actions, &attributes};

  int rc = posix_spawn_file_actions_addchdir_np(&actions, request.working_directory.c_str());
  if (rc != 0) return fail(os_error_text(rc));
  if (request.streams == StandardStreams::discarded) {
    rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error becomes a copy of the /dev/null just opened on descriptor 1, so one open
    // serves both output streams.
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (rc != 0) return fail(os_error_text(rc));
  }
  // Libraries open descriptors without close-on-exec (libcurl's sockets and wake-up pipe among
  // them); a started program must not keep any of them for its whole life.
  rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc != 0) return fail(os_error_text(rc));
  // A session of its own: the game outlives us and its descendants stay recognisable.
  rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                 POSIX_SPAWN_SETSIGDEF);
  if (rc != 0) return fail(os_error_text(rc));
  // An empty mask keeps the child from inheriting signals this process blocks; SIGPIPE and SIGCHLD
  // go back to their default actions, since an ignored disposition would otherwise survive exec.
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attributes, &empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  // The pointers point into request.environment, which outlives the posix_spawn call; the list
  // must end with a null pointer.
  std::vector<char*> envp;
  envp.reserve(request.environment.size() + 1);
  for (const std::string& entry : request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::string program = request.program.string();
  // argv[0] is the program path itself, which is what the tests see as "$0".
  std::vector<char*> argv{program.data()};
  for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn (not posix_spawnp) takes program as a path and does no PATH search.
  rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  if (rc != 0) return fail(os_error_text(rc));
  return ChildProcess(pid);
}

std::vector<std::string> current_environment() {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) result.emplace_back(*entry);
  return result;
}

Result<std::filesystem::path> process_image_path(std::uint32_t pid) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%u/exe", pid);
  // readlink neither terminates nor reports truncation, so a result that fills the whole buffer is
  // retried with twice the room: 256, then 512, and so on.
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(link, target.data(), target.size());
    if (n < 0) return fail(os_error_text(errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(std::move(target));
    }
    target.resize(target.size() * 2);
  }
}

std::uint32_t own_process_id() { return static_cast<std::uint32_t>(::getpid()); }

// Fields are numbered from 3 because the pid and the name come first; the 22nd is the start time
// in clock ticks since boot. If the file cannot be read, stat is empty and nothing is returned.
std::optional<std::string> own_start_mark() {
  std::ifstream in("/proc/self/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The program name in parentheses may hold anything; the fields after it are plain.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number) {
    if (number == 22) return field;
  }
  return std::nullopt;
}

Result<std::filesystem::path> own_program_path() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(os_error_text(error));
  return self;
}

}  // namespace vk::platform
