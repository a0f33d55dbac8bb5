/*
 * Makes links to folders and files on Windows and under Wine. make_folder_link tries a symbolic
 * link and then a junction built by hand as a mount-point reparse buffer. Under Wine it instead
 * runs the Unix ln and waits for the link to appear. A route counts as done only once
 * is_reparse_point confirms the result, so a call that reports success but leaves no reparse point
 * still fails. make_file_link has only the symbolic-link route.
 */
#include <windows.h>
// After windows.h, which they need.
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "testing/folder_link.h"

namespace vk::testing {

namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);

// Looks up Wine's export in kernel32; it is used only after running_under_wine has said yes.
UnixFileName wine_unix_file_name() {
  return reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

bool is_reparse_point(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

/// A junction: a mount-point reparse point written into an empty folder.
bool make_junction(const std::filesystem::path& link, const std::filesystem::path& target) {
  // The link must not exist yet: the junction is written into a new empty folder, which is removed
  // again if the write fails.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder, and FILE_FLAG_OPEN_REPARSE_POINT opens
  // the folder itself rather than anything it points to.
  HANDLE folder = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring print = std::filesystem::absolute(target).native();
  const std::wstring substitute = L"\\??\\" + print;
  // The buffer holds the tag (4 bytes), the data length (2), a reserved word (2), then the
  // substitute offset and length and the print offset and length (2 each), followed by both names,
  // each ending in a NUL. For a target C:\t, print is 4 chars and substitute 8, so names =
  // (8+1+4+1)*2 = 28 and the buffer is 44 bytes.
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(16 + names);
  const auto put16 = [&](std::size_t at, std::size_t value) {
    const auto v = static_cast<WORD>(value);
    std::memcpy(buffer.data() + at, &v, 2);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  // The length counts everything after the 8-byte header, 36 in the example above; the print
  // name's offset is just past the substitute and its NUL, 18 there.
  put16(4, buffer.size() - 8);
  put16(8, 0);
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));
  put16(14, print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
  ::CloseHandle(folder);
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made != FALSE;
}

/// Under Wine: `ln -s` run as a Unix program (Wine starts Unix programs it is handed).
Result<void> make_unix_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  const UnixFileName unix_name = wine_unix_file_name();
  // Wine returns both names in process-heap memory, freed with HeapFree once they are copied into
  // the command.
  char* unix_target = unix_name(std::filesystem::absolute(target).c_str());
  char* unix_link = unix_name(std::filesystem::absolute(link).c_str());
  if (unix_target == nullptr || unix_link == nullptr) return fail("Wine gave no Unix name for the link");
  const std::wstring command =
      L"/bin/ln -s \"" + std::filesystem::path(unix_target).native() + L"\" \"" + std::filesystem::path(unix_link).native() + L"\"";
  ::HeapFree(::GetProcessHeap(), 0, unix_target);
  ::HeapFree(::GetProcessHeap(), 0, unix_link);
  std::wstring line = command;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // Z:\bin\ln reaches the Unix /bin/ln through Wine's Z: drive, which maps the Unix root; no
  // handles are inherited.
  if (!::CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    return fail("Wine could not start the Unix ln: " + platform::os_error_text(static_cast<int>(::GetLastError())));
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  // Wine cannot wait for a Unix process (its handle is signalled at once): wait for the link.
  for (int round = 0; round < 1000; ++round) {
    // Up to 1000 checks 10 ms apart, about ten seconds, before giving up.
    if (is_reparse_point(link)) return {};
    ::Sleep(10);
  }
  return fail("Wine does not show the Unix link as a reparse point");
}

}  // namespace

Result<void> make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  // Wine claims to make symbolic links and junctions but leaves nothing usable behind.
  if (running_under_wine()) return make_unix_link(link, target);
  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE lets an account without the symbolic-link
  // privilege make one when developer mode is on; otherwise the call fails and a junction is
  // tried.
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      is_reparse_point(link)) {
    return {};
  }
  if (make_junction(link, target) && is_reparse_point(link)) return {};
  return fail("Neither a symbolic link nor a junction could be made here");
}

Result<void> make_file_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  if (running_under_wine()) {
    return fail("Wine shows a link to a file as a plain file and cannot open the links it makes itself; "
                "links to files are left to a Windows machine");
  }
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      is_reparse_point(link)) {
    return {};
  }
  return fail("This account may not make symbolic links (developer mode is off)");
}

}  // namespace vk::testing
