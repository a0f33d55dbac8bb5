// Writing, renaming and deleting on Windows. Every name is handled without following a link,
// read-only entries (as games ship them) are made writable first, and a file another program
// holds open for a moment is waited for briefly (see retry_while_busy).
#include <fmt/format.h>

#include <random>

#include "platform/fs.h"
#include "platform/win32_files.h"
#include "platform/win32_text.h"

namespace vk::platform {

namespace {

using win32::Handle;

std::filesystem::path temporary_name(const std::filesystem::path& target) {
  std::random_device random;
  return target.parent_path() / fmt::format(".{}.{:08x}.tmp", target.filename().string(), random());
}

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

/// Removes a link or junction itself, by name: never through a handle, which under Wine would
/// be what the link points to.
Result<void> remove_link(const std::filesystem::path& path) {
  const std::wstring name = win32::extended_path(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!win32::retry_while_busy([&] { return folder ? ::RemoveDirectoryW(name.c_str()) : ::DeleteFileW(name.c_str()); })) {
    return fail(win32::last_error_text());
  }
  return {};
}

Result<void> remove_entry(const std::filesystem::path& path) {
  if (win32::is_link_at(path)) return remove_link(path);
  Handle entry;
  const bool opened = win32::retry_while_busy([&] {
    entry = win32::open_entry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, Links::dont_follow);
    return entry.valid();
  });
  if (!opened) {
    if (is_missing(::GetLastError())) return {};
    return fail(win32::last_error_text());
  }
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return fail(win32::last_error_text());
  }
  // A junction or link is removed itself; what it points to is never listed, let alone deleted.
  // The listing goes through the handle checked here, so a folder swapped for a junction after
  // the check is never walked either.
  if (win32::is_link(entry.get())) {
    entry.reset();
    return remove_link(path);
  }
  if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // Listing needs one more right; reopening the same object keeps the check above valid.
    Handle folder(::ReOpenFile(entry.get(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!folder.valid()) return fail(win32::last_error_text());
    alignas(8) std::byte buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS listing = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(folder.get(), listing, buffer, sizeof buffer)) {
      listing = FileIdBothDirectoryInfo;
      std::size_t offset = 0;
      while (true) {
        const auto* child = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
        const std::wstring_view name(child->FileName, child->FileNameLength / sizeof(wchar_t));
        // The listing's own word on links counts too: under Wine a look-up by name can miss a
        // link inside a folder that is being listed.
        if (name == L"." || name == L"..") {
        } else if ((child->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                   (child->EaSize == 0 || IsReparseTagNameSurrogate(child->EaSize))) {
          VK_TRY_VOID(remove_link(path / std::wstring(name)));
        } else {
          VK_TRY_VOID(remove_entry(path / std::wstring(name)));
        }
        if (child->NextEntryOffset == 0) break;
        offset += child->NextEntryOffset;
      }
    }
    if (::GetLastError() != ERROR_NO_MORE_FILES) return fail(win32::last_error_text());
  }
  win32::make_writable(entry.get());
  FILE_DISPOSITION_INFO dispose{TRUE};
  if (!win32::retry_while_busy(
          [&] { return ::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &dispose, sizeof dispose); })) {
    return fail(win32::last_error_text());
  }
  return {};
}

}  // namespace

Result<void> flush_directory(const std::filesystem::path& folder) {
  Handle entry = win32::open_entry(folder, GENERIC_WRITE, Links::follow);
  if (!entry.valid()) return fail(win32::last_error_text());
  if (!::FlushFileBuffers(entry.get())) {
    // A file system that cannot flush folders has nothing more to flush.
    const DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER) {
      return fail(os_error_text(static_cast<int>(error)));
    }
  }
  return {};
}

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const auto temporary = temporary_name(folder / path.filename());
  Handle file(::CreateFileW(win32::extended_path(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(win32::last_error_text());
  Result<void> written;
  while (written && !bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &done, nullptr)) written = fail(win32::last_error_text());
    bytes.remove_prefix(done);
  }
  if (written && !::FlushFileBuffers(file.get())) written = fail(win32::last_error_text());
  file.reset();
  if (written) written = rename_replacing(temporary, path);
  if (!written) {
    ::DeleteFileW(win32::extended_path(temporary).c_str());
    return written;
  }
  return flush_directory(folder);
}

Result<void> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = win32::extended_path(from);
  const std::wstring target = win32::extended_path(to);
  if (!win32::retry_while_busy([&] { return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); })) {
    return fail(win32::last_error_text());
  }
  return {};
}

Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::wstring source = win32::extended_path(from);
  const std::wstring target = win32::extended_path(to);
  // Renaming replaces the entry at `to` itself: a link there is replaced, never followed.
  win32::make_writable(to);
  if (!win32::retry_while_busy([&] {
        return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      })) {
    return fail(win32::last_error_text());
  }
  return {};
}

Result<void> remove_file(const std::filesystem::path& path) {
  const std::wstring name = win32::extended_path(path);
  if (win32::is_link_at(path)) return remove_link(path);
  win32::make_writable(path);
  if (!win32::retry_while_busy([&] { return ::DeleteFileW(name.c_str()); })) {
    if (is_missing(::GetLastError())) return {};
    return fail(win32::last_error_text());
  }
  return {};
}

Result<void> remove_tree(const std::filesystem::path& path) { return remove_entry(path); }

Result<std::string> read_file(const std::filesystem::path& path) {
  Handle file(::CreateFileW(win32::extended_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(win32::last_error_text());
  std::string content;
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return fail(win32::last_error_text());
    if (n == 0) break;
    content.append(buffer, n);
  }
  return content;
}

}  // namespace vk::platform
