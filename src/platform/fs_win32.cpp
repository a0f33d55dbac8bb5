/*
 * Windows error text, look-ups and canonical paths, plus the win32 helpers that the other Windows
 * file code shares. Each path goes through extended_path before a wide call. A link is any
 * name-surrogate reparse point, seen either through a handle opened on the entry itself or by a
 * directory search by name.
 */
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "platform/win32_files.h"
#include "platform/win32_text.h"

namespace vk::platform {

std::string os_error_text(int error_number) {
  wchar_t* message = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error_number), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&message),
      0, nullptr);
  // FormatMessageW allocated the buffer, so LocalFree releases it; a failed call yields "Unknown
  // error".
  std::wstring text = length != 0 ? std::wstring(message, length) : std::wstring(L"Unknown error");
  if (message != nullptr) ::LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return fmt::format("{} (os error {})", win32::narrow(text), error_number);
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category()) return os_error_text(error.value());
  if (error.category() == std::generic_category()) {
    // Generic codes hold C errno values, not Windows error numbers, so the C library supplies the
    // message.
    return fmt::format("{} (os error {})", std::strerror(error.value()), error.value());
  }
  return error.message();
}

namespace win32 {

std::string last_error_text() { return os_error_text(static_cast<int>(::GetLastError())); }

Handle open_entry(const std::filesystem::path& path, DWORD access, Links links, DWORD flags) {
  // Backup semantics let a folder be opened as well as a file; with dont_follow, the reparse flag
  // opens a link itself.
  flags |= FILE_FLAG_BACKUP_SEMANTICS;
  if (links == Links::dont_follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return Handle(::CreateFileW(extended_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, flags, nullptr));
}

bool is_link(HANDLE entry) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info, sizeof info)) return false;
  // Only name-surrogate tags, as on symbolic links and junctions, count; other reparse points are
  // not links.
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(info.ReparseTag);
}

bool is_link_at(const std::filesystem::path& path) {
  WIN32_FIND_DATAW entry{};
  HANDLE found = ::FindFirstFileExW(extended_path(path).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                    nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return false;
  ::FindClose(found);
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  // The search leaves a reparse point's tag in dwReserved0; a zero tag counts as a link too.
  return entry.dwReserved0 == 0 || IsReparseTagNameSurrogate(entry.dwReserved0);
}

bool make_writable(HANDLE entry) {
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // Zero in FILE_BASIC_INFO means "leave unchanged", so a file whose only attribute was read-only
  // gets FILE_ATTRIBUTE_NORMAL instead.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

void make_writable(const std::filesystem::path& path) {
  if (is_link_at(path)) return;
  Handle entry = open_entry(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, Links::dont_follow);
  if (entry.valid()) make_writable(entry.get());
}

}  // namespace win32

Result<FileKind> look_up(const std::filesystem::path& path, Links links) {
  // A link found by name is reported before any handle is opened; the tag check below catches one
  // the search missed.
  if (links == Links::dont_follow && win32::is_link_at(path)) return FileKind::symlink;
  win32::Handle entry = win32::open_entry(path, FILE_READ_ATTRIBUTES, links);
  if (!entry.valid()) {
    const DWORD error = ::GetLastError();
    // A missing entry, a missing parent, or a parent that is a file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
        error == ERROR_INVALID_NAME) {
      return FileKind::missing;
    }
    return fail(os_error_text(static_cast<int>(error)));
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return fail(win32::last_error_text());
  }
  if (links == Links::dont_follow && (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(info.ReparseTag)) {
    return FileKind::symlink;
  }
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
  // A handle that is not a disk file, such as a device, makes the entry other.
  if (::GetFileType(entry.get()) != FILE_TYPE_DISK) return FileKind::other;
  return FileKind::regular;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  win32::Handle entry = win32::open_entry(path, FILE_READ_ATTRIBUTES, Links::follow);
  if (!entry.valid()) return fail(win32::last_error_text());
  std::wstring final_path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetFinalPathNameByHandleW(entry.get(), final_path.data(),
                                                     static_cast<DWORD>(final_path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Too small a buffer: Windows answers the size needed, Wine fails with ERROR_MORE_DATA.
    // Wine also says ERROR_FILENAME_EXCED_RANGE when a long path does not fit.
    const DWORD error = length == 0 ? ::GetLastError() : ERROR_SUCCESS;
    if (length == 0 && error != ERROR_MORE_DATA && error != ERROR_FILENAME_EXCED_RANGE) {
      return fail(os_error_text(static_cast<int>(error)));
    }
    // A length below the buffer size is success; a length at or above it is the size needed,
    // terminator included.
    if (length != 0 && length < final_path.size()) {
      final_path.resize(length);
      return win32::plain_path(final_path);
    }
    // From MAX_PATH the buffer doubles, 260 to 520 to 1040, or jumps to length + 1 when that is
    // larger. Once the buffer holds 32768 characters or more, the loop fails instead.
    if (final_path.size() >= 32768) return fail(os_error_text(static_cast<int>(error != 0 ? error : ERROR_FILENAME_EXCED_RANGE)));
    final_path.resize(std::max<std::size_t>(length + 1, final_path.size() * 2));
  }
}

}  // namespace vk::platform
