/*
 * Implements the process interface on Windows with Toolhelp snapshots, CreateProcessW and process
 * handles. spawn_process turns the request into a quoted command line (append_quoted) and a sorted
 * Unicode environment block (environment_block). When streams are discarded, it hands the child
 * only two NUL handles through an InheritList attribute list. The returned ChildProcess owns the
 * process handle, which poll_exit tests without waiting. process_snapshot adds each process's
 * creation time so that reused ids can be told apart.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/win32_files.h"
#include "platform/win32_text.h"

namespace vk::platform {

namespace {

using win32::Handle;

/// One argument as the C runtime's command-line parser (CommandLineToArgvW) reads it back.
void append_quoted(std::wstring& line, std::wstring_view argument) {
  // Arguments are separated by a single space.
  if (!line.empty()) line += L' ';
  // An empty argument must still be quoted as "", or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  // Example: a\"b becomes "a\\\"b": the one backslash before the quote turns into three, and the
  // parser reads them back as one backslash and a literal quote.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they are literal.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Example: a trailing backslash in "C:\my dir\" is doubled, so the parser does not take it as
  // escaping the closing quote.
  line.append(backslashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

/// "NAME=value" entries as one block, sorted by name without regard to case as Windows keeps
/// its own environment.
std::wstring environment_block(const std::vector<std::string>& environment) {
  std::vector<std::wstring> entries;
  entries.reserve(environment.size());
  for (const std::string& entry : environment) entries.push_back(win32::widen(entry));
  const auto upper_name = [](const std::wstring& entry) {
    // The search starts at 1, so a name that begins with '=' keeps it; an entry without '=' is
    // compared as a whole.
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  // stable_sort keeps the given order of names that differ only in case.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const std::wstring& a, const std::wstring& b) { return upper_name(a) < upper_name(b); });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // The block must end with an empty string, which gives two nulls after the last entry; an empty
  // environment still gets two.
  block += L'\0';
  if (entries.empty()) block += L'\0';
  return block;
}

/// The list of handles a child may inherit, and nothing else.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : m_handles(std::move(handles)) {}
  ~InheritList() {
    if (m_list != nullptr) ::DeleteProcThreadAttributeList(m_list);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  // The first call only asks for the size the list needs; m_list is set only after initialisation
  // succeeds, so the destructor deletes only a list that was initialised.
  bool build() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    m_storage.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
    m_list = list;
    // The list refers to m_handles rather than copying it, so the vector must stay unchanged while
    // the list is in use.
    return ::UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                       m_handles.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return m_list; }

 private:
  std::vector<HANDLE> m_handles;
  std::vector<std::byte> m_storage;
  LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

}  // namespace

/// The creation time of a process, 0 when it cannot be asked (gone, or not ours to open).
std::uint64_t creation_time(DWORD pid) {
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return 0;
  // The two FILETIME halves form one 64-bit count in 100-nanosecond units.
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

Result<std::vector<ProcessEntry>> process_snapshot() {
  Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return fail(win32::last_error_text());
  std::vector<ProcessEntry> entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // A system with no processes in the snapshot gives an empty list rather than an error.
  if (!::Process32FirstW(snapshot.get(), &entry)) {
    if (::GetLastError() == ERROR_NO_MORE_FILES) return entries;
    return fail(win32::last_error_text());
  }
  do {
    // The session is always 0 here; the creation time is 0 for processes that cannot be opened.
    entries.push_back(ProcessEntry{entry.th32ProcessID, entry.th32ParentProcessID, 0, creation_time(entry.th32ProcessID)});
  } while (::Process32NextW(snapshot.get(), &entry));
  // The walk ends with ERROR_NO_MORE_FILES; any other error means it broke off early.
  if (::GetLastError() != ERROR_NO_MORE_FILES) return fail(win32::last_error_text());
  return entries;
}

ChildProcess::~ChildProcess() {
  if (m_handle != nullptr) ::CloseHandle(m_handle);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_exited(other.m_exited), m_handle(std::exchange(other.m_handle, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // Without the self-check, a self-move would close the handle and then keep it.
  if (this != &other) {
    if (m_handle != nullptr) ::CloseHandle(m_handle);
    m_pid = std::exchange(other.m_pid, -1);
    m_exited = other.m_exited;
    m_handle = std::exchange(other.m_handle, nullptr);
  }
  return *this;
}

ExitState ChildProcess::poll_exit() {
  if (m_exited) return ExitState::exited;
  if (m_handle == nullptr) return ExitState::unknown;
  // The handle is signalled when the process has ended. (Its exit code is no test: a process
  // may well end with 259, the code that otherwise means "still running".)
  switch (::WaitForSingleObject(m_handle, 0)) {
    case WAIT_OBJECT_0:
      m_exited = true;
      return ExitState::exited;
    case WAIT_TIMEOUT:
      return ExitState::running;
    default:
      return ExitState::unknown;
  }
}

Result<ChildProcess> spawn_process(const SpawnRequest& request) {
  const std::wstring program = request.program.native();
  std::wstring command_line;
  append_quoted(command_line, program);
  for (const std::string& argument : request.arguments) append_quoted(command_line, win32::widen(argument));
  std::wstring environment = environment_block(request.environment);
  const std::wstring folder = request.working_directory.native();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  BOOL inherit = FALSE;
  // Without inheritance the child gets none of this process's handles (sockets and pipes are
  // inheritable by default on Windows). Discarded streams need three handles of its own, and
  // the attribute list limits inheritance to exactly those.
  Handle null_input, null_output;
  std::optional<InheritList> inherit_list;
  if (request.streams == StandardStreams::discarded) {
    // Only inheritable handles may appear in the inherit list; both are closed when spawn_process
    // returns, after the child has its own copies.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    null_input.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   OPEN_EXISTING, 0, nullptr));
    null_output.reset(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, 0, nullptr));
    if (!null_input.valid() || !null_output.valid()) return fail(win32::last_error_text());
    // Standard error shares null_output, so the list holds just these two handles.
    inherit_list.emplace(std::vector<HANDLE>{null_input.get(), null_output.get()});
    if (!inherit_list->build()) return fail(win32::last_error_text());
    startup.lpAttributeList = inherit_list->get();
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput = null_output.get();
    startup.StartupInfo.hStdError = null_output.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }

  PROCESS_INFORMATION started{};
  // CreateProcessW may modify the command-line buffer, so it gets the writable data() of a
  // non-const string.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit, flags, environment.data(),
                        folder.c_str(), &startup.StartupInfo, &started)) {
    return fail(win32::last_error_text());
  }
  ::CloseHandle(started.hThread);
  return ChildProcess(started.hProcess, static_cast<pid_t>(started.dwProcessId));
}

std::vector<std::string> current_environment() {
  std::vector<std::string> result;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return result;
  // The block is a run of null-terminated strings that ends with an empty one.
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    // "=C:=C:\…" entries are the command shell's per-drive folders, not variables.
    if (text.front() != L'=') result.push_back(win32::narrow(text));
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return result;
}

Result<std::filesystem::path> process_image_path(std::uint32_t pid) {
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return fail(win32::last_error_text());
  // The size is passed in as the room available and comes back as the characters written; on a
  // short buffer the room doubles from 260 until it reaches 32768 or more.
  std::wstring image(MAX_PATH, L'\0');
  while (true) {
    DWORD size = static_cast<DWORD>(image.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, image.data(), &size)) {
      image.resize(size);
      return win32::plain_path(image);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || image.size() >= 32768) return fail(win32::last_error_text());
    image.resize(image.size() * 2);
  }
}

std::uint32_t own_process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::optional<std::string> own_start_mark() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::nullopt;
  // This is the same 64-bit value creation_time gives, written as decimal text.
  return std::to_string((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

Result<std::filesystem::path> own_program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    // A truncated name returns the full buffer size, so only a length below it counts as complete.
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(win32::last_error_text());
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::plain_path(buffer);
    }
    // The buffer grows 260, 520, 1040, 2080, 4160, 8320, 16640 and 33280; once it has reached
    // 32768 or more, a further truncation fails.
    if (buffer.size() >= 32768) return fail(os_error_text(ERROR_FILENAME_EXCED_RANGE));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vk::platform
