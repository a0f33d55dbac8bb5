/*
 * Opens a file for front-to-back writing through a Win32 handle, without following links, retrying
 * while another program briefly holds it. set_end_at sizes the file to `keep` and leaves the file
 * pointer there, so writing continues at that point. Moves and the destructor close the held
 * handle by wrapping it in a win32::Handle.
 */
#include "platform/writable_file.h"

#include <algorithm>
#include <utility>

#include "platform/win32_files.h"

namespace vk::platform {

namespace {

HANDLE as_handle(void* native) { return static_cast<HANDLE>(native); }

// Moves the pointer to `length` and makes that the end, so the pointer stays where the next write
// goes; clear passes zero.
Result<void> set_end_at(HANDLE file, std::uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    return fail(win32::last_error_text());
  }
  return {};
}

}  // namespace

Result<WritableFile> WritableFile::open(const std::filesystem::path& path, std::uint64_t keep, std::uint32_t /*mode*/) {
  // Wine opens what a Unix link points to even when asked not to, so the entry is asked too.
  if (win32::is_link_at(path)) return fail(os_error_text(ERROR_CANT_RESOLVE_FILENAME));
  const std::wstring name = win32::extended_path(path);
  win32::Handle file;
  // Each attempt assigns a fresh Handle, which closes anything an earlier attempt left.
  // OPEN_ALWAYS creates a missing file, and the share mode lets others read or delete it but not
  // write.
  const bool opened = win32::retry_while_busy([&] {
    file = win32::Handle(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid();
  });
  if (!opened) return fail(win32::last_error_text());
  // FILE_FLAG_OPEN_REPARSE_POINT opened a link as itself, so asking the handle catches what the
  // name check above missed.
  if (win32::is_link(file.get())) return fail(os_error_text(ERROR_CANT_RESOLVE_FILENAME));
  // As ftruncate: a longer file is cut at `keep`, a shorter one grows to it; writing goes on there.
  VK_TRY_VOID(set_end_at(file.get(), keep));
  return WritableFile(file.release());
}

WritableFile::WritableFile(WritableFile&& other) noexcept : m_native(std::exchange(other.m_native, nullptr)) {}

WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    // The old handle closes when `closing` leaves scope, after this object already holds the new
    // one.
    win32::Handle closing(as_handle(m_native));
    m_native = std::exchange(other.m_native, nullptr);
  }
  return *this;
}

WritableFile::~WritableFile() { win32::Handle closing(as_handle(m_native)); }

Result<void> WritableFile::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD length, so each call asks for at most 1 GiB; a partial write
    // advances by `written` and loops.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(as_handle(m_native), bytes.data(), wanted, &written, nullptr)) {
      return fail(win32::last_error_text());
    }
    bytes = bytes.subspan(written);
  }
  return {};
}

Result<void> WritableFile::clear() { return set_end_at(as_handle(m_native), 0); }

Result<void> WritableFile::close() {
  HANDLE handle = as_handle(std::exchange(m_native, nullptr));
  if (handle != nullptr && !::CloseHandle(handle)) return fail(win32::last_error_text());
  return {};
}

}  // namespace vk::platform
