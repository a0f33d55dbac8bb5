// The bridge program on Windows: started with CreateProcessW, its standard input and output
// anonymous pipes (only the program's own ends are inherited), its output polled with
// PeekNamedPipe, as anonymous pipes cannot wait with a time-out.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "platform/win32_text.h"
#include "testing/bridge_process.h"
#include "testing/scratch_dir.h"

namespace vk::testing {

namespace {

// Turns the opaque handle kept in the class's fields back into a Win32 HANDLE.
HANDLE as_handle(void* native) { return static_cast<HANDLE>(native); }

// Closes only a held handle and always leaves the slot null, so a second call closes nothing; the
// destructor relies on this after close_input, kill or wait_exit has already run.
void close(void*& native) {
  if (native != nullptr) ::CloseHandle(as_handle(native));
  native = nullptr;
}

/// A pipe whose `inherited` end (0: read, 1: write) the child gets.
std::pair<HANDLE, HANDLE> make_pipe(int inherited) {
  // Both ends are made inheritable here, and inheritance is then cleared on the end the child must
  // not get: make_pipe(0) keeps ends[0], the read end, inheritable and clears ends[1], so the
  // child never holds this process's end.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  HANDLE ends[2] = {nullptr, nullptr};
  if (!::CreatePipe(&ends[0], &ends[1], &attributes, 0)) throw std::runtime_error("pipe");
  ::SetHandleInformation(ends[1 - inherited], HANDLE_FLAG_INHERIT, 0);
  return {ends[0], ends[1]};
}

// Builds the block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: the current environment
// with the overrides laid over it, ordered by name through the map, each entry "NAME=value" plus a
// NUL, and a further NUL after the last.
std::wstring environment_block(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> env;
  for (const std::string& entry : platform::current_environment()) {
    // Names such as "=C:" (a drive's current folder) start with the separator itself.
    const auto eq = entry.find('=', 1);
    // An entry with no '=' after its first character is dropped.
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : overrides) env[key] = value;
  std::wstring block;
  for (const auto& [key, value] : env) {
    block += platform::win32::widen(key + "=" + value);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

BridgeProcess::BridgeProcess(const std::map<std::string, std::string>& environment, std::filesystem::path program) {
  // With no program given, the bridge in the build tree is used, and a name without extension
  // gains ".exe", so "bin/varkhold-bridge" becomes "bin/varkhold-bridge.exe".
  if (program.empty()) program = build_dir() / "bin" / "varkhold-bridge";
  if (!program.has_extension()) program += ".exe";
  // For stdin the child gets the read end and this process keeps the write end; for stdout the
  // child gets the write end and this process keeps the read end.
  const auto [in_read, in_write] = make_pipe(0);
  const auto [out_read, out_write] = make_pipe(1);
  m_stdin = in_write;
  m_stdout = out_read;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  std::wstring block = environment_block(environment);
  PROCESS_INFORMATION started{};
  // Inheritance is on (TRUE) so the two child ends reach the bridge; the block holds wide
  // characters, hence CREATE_UNICODE_ENVIRONMENT.
  const BOOL ok = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &started);
  // Read before the CloseHandle calls below can overwrite it. Those calls drop this process's
  // copies of the child's ends whether or not it started, so the stdout pipe breaks once the
  // bridge exits.
  const DWORD error = ::GetLastError();
  ::CloseHandle(in_read);
  ::CloseHandle(out_write);
  if (!ok) {
    close(m_stdin);
    close(m_stdout);
    throw std::runtime_error("cannot start bridge: " + platform::os_error_text(static_cast<int>(error)));
  }
  ::CloseHandle(started.hThread);
  // The thread handle is not needed; the process handle stays for wait_exit and kill.
  m_process = started.hProcess;
  m_pid = started.dwProcessId;
}

BridgeProcess::~BridgeProcess() {
  close(m_stdin);
  // Input is closed first so the bridge can see the end of its input; it then has ten seconds to
  // exit before it is terminated.
  if (m_process != nullptr && !wait_exit(std::chrono::seconds(10))) kill();
  close(m_process);
  close(m_stdout);
}

void BridgeProcess::kill() {
  // Does nothing once wait_exit or an earlier kill has released the handle; otherwise it
  // terminates with code 1 and waits for the end before closing the handle.
  if (m_process == nullptr) return;
  ::TerminateProcess(as_handle(m_process), 1);
  ::WaitForSingleObject(as_handle(m_process), INFINITE);
  close(m_process);
  m_pid = 0;
}

void BridgeProcess::send_line(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest(data);
  while (!rest.empty()) {
    DWORD written = 0;
    // WriteFile may take fewer bytes than asked, so the loop resends the rest until the whole line
    // and its newline are written.
    if (!::WriteFile(as_handle(m_stdin), rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) {
      throw std::runtime_error("write to bridge failed");
    }
    rest.remove_prefix(written);
  }
}

void BridgeProcess::close_input() { close(m_stdin); }

// Returns true when it read something, or when the time-out passed with nothing to read and the
// buffer unchanged. It returns false only when peeking or reading fails, such as after the bridge
// has exited.
bool BridgeProcess::read_some(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    DWORD available = 0;
    if (!::PeekNamedPipe(as_handle(m_stdout), nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) {
      char chunk[65536];
      DWORD got = 0;
      // At most 64 KiB per call, and never more than was peeked, so the ReadFile does not block.
      const DWORD wanted = std::min<DWORD>(available, sizeof chunk);
      if (!::ReadFile(as_handle(m_stdout), chunk, wanted, &got, nullptr)) return false;
      m_buffer.append(chunk, got);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Gives the exit code once and releases the handle. Later calls, or a process still running when
// the time-out ends, give nullopt.
std::optional<int> BridgeProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (m_process == nullptr) return std::nullopt;
  if (::WaitForSingleObject(as_handle(m_process), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(as_handle(m_process), &code);
  close(m_process);
  m_pid = 0;
  return static_cast<int>(code);
}

}  // namespace vk::testing
