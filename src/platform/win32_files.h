#pragma once
// Shared by the Win32 file functions: opening without following links, and the brief retry
// that rides out another program (an antivirus scanner, the search indexer, a backup tool)
// holding a file open for a moment.
#include <windows.h>

#include <filesystem>

#include "base/result.h"
#include "platform/fs.h"
#include "platform/win32_text.h"

namespace vk::platform::win32 {

/// Opens a file or folder for the given access. With Links::dont_follow a link or junction is
/// opened itself, never what it points to. Folders open too (backup semantics); every other
/// opener may still read, write and delete meanwhile. On failure GetLastError() tells why.
Handle open_entry(const std::filesystem::path& path, DWORD access, Links links, DWORD flags = 0);

/// Whether an open entry is a link of some kind: a symbolic link, a junction, or any other
/// reparse point that names another place. (Reparse points that store data, such as files a
/// cloud service keeps off-line, are plain files.)
bool is_link(HANDLE entry);

/// The same asked of the name (the directory entry itself). Wine opens what a Unix link points
/// to even when asked not to follow it, so only the entry tells there; both are asked. A
/// reparse point whose kind is not reported counts as a link.
bool is_link_at(const std::filesystem::path& path);

/// Clears the read-only attribute of an entry opened with FILE_WRITE_ATTRIBUTES; whether it is
/// writable now.
bool make_writable(HANDLE entry);

/// A read-only file at `path` (not what a link there points to) becomes writable, so it can be
/// replaced or deleted. Nothing there is fine.
void make_writable(const std::filesystem::path& path);

/// The failure text for GetLastError().
std::string last_error_text();

/// Calls `attempt` (a BOOL-returning Win32 call) until it succeeds or fails for a reason other
/// than a sharing violation, a lock violation or access denied, waiting a little longer each
/// time, for about two seconds in all. Leaves GetLastError() as the last attempt set it.
template <class Attempt>
bool retry_while_busy(Attempt attempt) {
  DWORD pause = 5;
  for (int round = 0;; ++round) {
    if (attempt()) return true;
    const DWORD error = ::GetLastError();
    const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
    if (!busy || round == 12) return false;
    ::Sleep(pause);
    pause = pause < 320 ? pause * 2 : pause;
    ::SetLastError(error);
  }
}

}  // namespace vk::platform::win32
