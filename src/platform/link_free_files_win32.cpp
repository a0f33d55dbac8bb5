// The updater's file steps on Windows. Every entry is opened with FILE_FLAG_OPEN_REPARSE_POINT
// and refused when it is a link or junction; names are renamed and deleted as themselves, never
// through a link; read-only files (as games ship them) are replaced and deleted all the same;
// and another program holding a file for a moment (an antivirus scanner, the indexer) is waited
// out briefly (see retry_while_busy).
#include "platform/link_free_files.h"

#include <algorithm>
#include <utility>

#include "platform/win32_files.h"
#include "platform/win32_text.h"

namespace vk::platform {

namespace {

using win32::Handle;

HANDLE as_handle(void* native) { return static_cast<HANDLE>(native); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// What a link at the entry is refused with, as the POSIX side's ELOOP.
constexpr OsError kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;

OsError last_error() { return static_cast<OsError>(::GetLastError()); }

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

/// FILETIME's 100-nanosecond ticks since 1601 as nanoseconds since 1970.
std::int64_t unix_nanoseconds(LARGE_INTEGER ticks) {
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (ticks.QuadPart - kTicksFrom1601To1970) * 100;
}

/// "Missing" for a path whose parent is a file is a fault of the path, not a deletion already
/// done: the same answer as ENOTDIR on POSIX.
OsError missing_or_not_a_folder(const std::filesystem::path& path, OsError error) {
  auto parent = look_up(path.parent_path(), Links::dont_follow);
  if (parent && *parent != FileKind::missing && *parent != FileKind::directory) return ERROR_DIRECTORY;
  return error;
}

/// The system's own name for an open entry ("\\?\C:\…"), empty when it gives none.
std::wstring final_name(HANDLE entry) {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = ::GetFinalPathNameByHandleW(entry, name.data(), static_cast<DWORD>(name.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length != 0 && length < name.size()) {
      name.resize(length);
      return name;
    }
    // Too small: Windows answers the size needed, Wine fails with ERROR_MORE_DATA or
    // ERROR_FILENAME_EXCED_RANGE.
    const DWORD error = length == 0 ? ::GetLastError() : ERROR_SUCCESS;
    if (length == 0 && error != ERROR_MORE_DATA && error != ERROR_FILENAME_EXCED_RANGE) return {};
    if (name.size() >= 32768) return {};
    name.resize(std::max<std::size_t>(length + 1, name.size() * 2));
  }
}

/// Whether an open entry was reached without passing through a link or junction: its own name
/// is the path it was opened by (up to case, which Windows ignores). A link anywhere above it
/// would give it another. The paths here are built below a canonical folder, whose name has
/// the same form.
bool reached_directly(HANDLE entry, const std::filesystem::path& path) {
  const std::wstring actual = final_name(entry);
  const std::wstring asked = win32::extended_path(path);
  return !actual.empty() && actual.size() == asked.size() &&
         ::CompareStringOrdinal(actual.data(), static_cast<int>(actual.size()), asked.data(),
                                static_cast<int>(asked.size()), TRUE) == CSTR_EQUAL;
}

/// For an operation on a name inside a folder: 0 when the folder is reached without a link
/// (see reached_directly), else why not.
OsError check_folder_of(const std::filesystem::path& path) {
  Handle folder = win32::open_entry(path.parent_path(), FILE_READ_ATTRIBUTES, Links::dont_follow);
  if (!folder.valid()) return last_error();
  if (win32::is_link(folder.get()) || !reached_directly(folder.get(), path.parent_path())) return kLinkRefused;
  return 0;
}

}  // namespace

std::expected<LinkFreeFile, OsError> LinkFreeFile::open(const std::filesystem::path& path, FileAccess access,
                                                        LinkCheck check, std::uint32_t /*mode*/) {
  // Wine opens what a Unix link points to even when asked not to, so the entry is asked too.
  if (win32::is_link_at(path)) return std::unexpected(kLinkRefused);
  const std::wstring name = win32::extended_path(path);
  const DWORD access_rights = access == FileAccess::read ? GENERIC_READ : GENERIC_WRITE;
  const DWORD disposition = access == FileAccess::create_new ? CREATE_NEW : OPEN_EXISTING;
  Handle file;
  const bool opened = win32::retry_while_busy([&] {
    file = Handle(::CreateFileW(name.c_str(), access_rights, kShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid();
  });
  if (!opened) return std::unexpected(last_error());
  if (win32::is_link(file.get())) return std::unexpected(kLinkRefused);
  if (check == LinkCheck::every_component && !reached_directly(file.get(), path)) {
    return std::unexpected(kLinkRefused);
  }
  if (access == FileAccess::append) {
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(file.get(), none, nullptr, FILE_END)) return std::unexpected(last_error());
  }
  return LinkFreeFile(file.release());
}

LinkFreeFile::LinkFreeFile(LinkFreeFile&& other) noexcept : m_native(std::exchange(other.m_native, nullptr)) {}

LinkFreeFile& LinkFreeFile::operator=(LinkFreeFile&& other) noexcept {
  if (this != &other) {
    Handle closing(as_handle(m_native));
    m_native = std::exchange(other.m_native, nullptr);
  }
  return *this;
}

LinkFreeFile::~LinkFreeFile() { Handle closing(as_handle(m_native)); }

std::expected<std::size_t, OsError> LinkFreeFile::read(std::span<std::byte> buffer) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(as_handle(m_native), buffer.data(), wanted, &got, nullptr)) return std::unexpected(last_error());
  return static_cast<std::size_t>(got);
}

OsError LinkFreeFile::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(as_handle(m_native), bytes.data(), chunk, &done, nullptr)) return last_error();
    bytes = bytes.subspan(done);
  }
  return 0;
}

std::expected<FileStamp, OsError> LinkFreeFile::stamp() const {
  BY_HANDLE_FILE_INFORMATION identity{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(as_handle(m_native), &identity) ||
      !::GetFileInformationByHandleEx(as_handle(m_native), FileBasicInfo, &times, sizeof times)) {
    return std::unexpected(last_error());
  }
  const bool regular = ::GetFileType(as_handle(m_native)) == FILE_TYPE_DISK &&
                       (identity.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return FileStamp{regular,
                   identity.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow,
                   (static_cast<std::uint64_t>(identity.nFileSizeHigh) << 32) | identity.nFileSizeLow,
                   unix_nanoseconds(times.LastWriteTime),
                   unix_nanoseconds(times.ChangeTime)};
}

OsError LinkFreeFile::flush() { return ::FlushFileBuffers(as_handle(m_native)) ? 0 : last_error(); }

void LinkFreeFile::start_write_back(std::uint64_t, std::uint64_t) {}

OsError LinkFreeFile::set_permission_bits(std::uint32_t) { return 0; }

OsError LinkFreeFile::close() {
  HANDLE handle = as_handle(std::exchange(m_native, nullptr));
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) return last_error();
  return 0;
}

std::expected<EntryStatus, OsError> entry_status(const std::filesystem::path& path, Links links) {
  const auto looked_up = look_up(path, links);
  if (!looked_up) return std::unexpected(last_error());
  const FileKind kind = *looked_up;
  if (kind == FileKind::missing) return EntryStatus{};
  EntryStatus status{kind, 0, kind == FileKind::directory ? 0755u : 0644u};
  if (kind != FileKind::regular) return status;
  Handle entry = win32::open_entry(path, FILE_READ_ATTRIBUTES, links);
  LARGE_INTEGER size{};
  if (!entry.valid() || !::GetFileSizeEx(entry.get(), &size)) return std::unexpected(last_error());
  status.size = static_cast<std::uint64_t>(size.QuadPart);
  return status;
}

OsError flush_entry(const std::filesystem::path& path, FlushedEntry kind) {
  if (win32::is_link_at(path)) return kLinkRefused;
  Handle entry;
  const bool opened = win32::retry_while_busy([&] {
    entry = win32::open_entry(path, GENERIC_WRITE, Links::dont_follow);
    return entry.valid();
  });
  if (!opened) {
    const DWORD error = ::GetLastError();
    // Flushing needs write access, which a read-only file refuses. Nothing can have written to
    // it since it was made read-only; its name is made durable by flushing its folder.
    if (kind == FlushedEntry::file && error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = ::GetFileAttributesW(win32::extended_path(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return 0;
      }
    }
    return static_cast<OsError>(error);
  }
  if (win32::is_link(entry.get()) || !reached_directly(entry.get(), path)) return kLinkRefused;
  return ::FlushFileBuffers(entry.get()) ? 0 : last_error();
}

bool folder_flush_unsupported(OsError error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER;
}

OsError rename_entry(const std::filesystem::path& from, const std::filesystem::path& to, LinkCheck check) {
  if (check == LinkCheck::every_component) {
    if (const OsError error = check_folder_of(from); error != 0) return error;
    if (const OsError error = check_folder_of(to); error != 0) return error;
  }
  const std::wstring source = win32::extended_path(from);
  const std::wstring target = win32::extended_path(to);
  // Renaming replaces the entry at `to` itself: a link there is replaced, never followed.
  win32::make_writable(to);
  if (!win32::retry_while_busy([&] {
        return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      })) {
    return last_error();
  }
  return 0;
}

OsError remove_entry(const std::filesystem::path& path, LinkCheck check) {
  if (check == LinkCheck::every_component) {
    // A folder that is gone holds nothing to delete.
    if (const OsError error = check_folder_of(path); error != 0) return is_missing(static_cast<DWORD>(error)) ? 0 : error;
  }
  const std::wstring name = win32::extended_path(path);
  if (win32::is_link_at(path)) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (win32::retry_while_busy([&] { return folder ? ::RemoveDirectoryW(name.c_str()) : ::DeleteFileW(name.c_str()); })) {
      return 0;
    }
    return last_error();
  }
  win32::make_writable(path);
  if (win32::retry_while_busy([&] { return ::DeleteFileW(name.c_str()); })) return 0;
  const OsError error = last_error();
  if (is_missing(static_cast<DWORD>(error))) {
    const OsError fault = missing_or_not_a_folder(path, error);
    return fault == error ? 0 : fault;
  }
  return error;
}

OsError make_folder(const std::filesystem::path& folder, LinkCheck check) {
  if (check == LinkCheck::every_component) {
    if (const OsError error = check_folder_of(folder); error != 0) return error;
  }
  return ::CreateDirectoryW(win32::extended_path(folder).c_str(), nullptr) ? 0 : last_error();
}

bool already_exists(OsError error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

OsError not_a_regular_file_error() { return ERROR_INVALID_PARAMETER; }

OsError remove_empty_folder(const std::filesystem::path& folder) {
  const std::wstring name = win32::extended_path(folder);
  return win32::retry_while_busy([&] { return ::RemoveDirectoryW(name.c_str()); }) ? 0 : last_error();
}

}  // namespace vk::platform
