/*
 * Reads a file through a Windows handle that the object owns, opened with every sharing flag so
 * other programs can still read, write or delete the file. A move passes the handle on and leaves
 * nullptr behind. The destructor and move assignment give the old value to a win32::Handle that
 * goes out of scope at once, which disposes of it. Each ReadFile asks for at most 1 GiB so the
 * count fits a DWORD. read_exactly_at passes its offset in an OVERLAPPED, which also moves the
 * handle's position.
 */
#include "platform/readable_file.h"

#include <algorithm>
#include <utility>

#include "platform/win32_files.h"

namespace vk::platform {

namespace {
HANDLE as_handle(void* native) { return static_cast<HANDLE>(native); }
}  // namespace

Result<ReadableFile> ReadableFile::open(const std::filesystem::path& path, Links links) {
  // Without backup semantics a folder does not open (access denied), as only files are read.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == Links::dont_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  win32::Handle handle(::CreateFileW(win32::extended_path(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     flags, nullptr));
  if (!handle.valid()) return fail(win32::last_error_text());
  // Wine opens what a Unix link points to even when asked not to, so the entry is asked too.
  if (links == Links::dont_follow && (win32::is_link(handle.get()) || win32::is_link_at(path))) {
    // The handle is closed when it goes out of scope, so a refused link leaves nothing open.
    return fail(os_error_text(ERROR_CANT_RESOLVE_FILENAME));
  }
  return ReadableFile(handle.release());
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept : m_native(std::exchange(other.m_native, nullptr)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    win32::Handle closing(as_handle(m_native));
    m_native = std::exchange(other.m_native, nullptr);
  }
  return *this;
}

ReadableFile::~ReadableFile() { win32::Handle closing(as_handle(m_native)); }

Result<std::size_t> ReadableFile::read(std::span<std::byte> buffer) {
  // 1u << 30 is 1073741824 bytes; a larger buffer gets a short count, like any partial read.
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(as_handle(m_native), buffer.data(), wanted, &got, nullptr)) return fail(win32::last_error_text());
  return static_cast<std::size_t>(got);
}

Result<void> ReadableFile::read_exactly_at(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // A positioned read on a synchronous handle also moves the file position; every caller
    // of the sequential read rewinds first.
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    // The 64-bit position is split in two: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(as_handle(m_native), buffer.data() + done, wanted, &got, &at)) {
      // A synchronous read at or past the end fails with ERROR_HANDLE_EOF; it maps to the same
      // text as a zero count.
      if (::GetLastError() == ERROR_HANDLE_EOF) return fail("Premature end of file");
      return fail(win32::last_error_text());
    }
    if (got == 0) return fail("Premature end of file");
    done += got;
  }
  return {};
}

Result<bool> ReadableFile::is_regular() const {
  // Pipes, consoles and other non-disk handles answer false without an error.
  if (::GetFileType(as_handle(m_native)) != FILE_TYPE_DISK) return false;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(as_handle(m_native), FileAttributeTagInfo, &info, sizeof info)) {
    return fail(win32::last_error_text());
  }
  // A disk handle counts as regular unless it has the directory attribute.
  return (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<std::uint64_t> ReadableFile::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(as_handle(m_native), &size)) return fail(win32::last_error_text());
  return static_cast<std::uint64_t>(size.QuadPart);
}

Result<void> ReadableFile::rewind() {
  LARGE_INTEGER start{};
  // The new position is not needed, so no pointer is given for it.
  if (!::SetFilePointerEx(as_handle(m_native), start, nullptr, FILE_BEGIN)) return fail(win32::last_error_text());
  return {};
}

}  // namespace vk::platform
