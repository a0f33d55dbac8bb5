/*
 * Gives Windows-side tests a small tmpfs disk that a Linux helper mounts. make asks a LinuxSide
 * for a tmpfs of the given size, turns the Unix path in the answer into the folder Wine shows for
 * it, and keeps the LinuxSide inside the mount. Tests then read the remaining space with
 * free_bytes, use it up to a chosen remainder with fill, and delete the filler file again with
 * drain.
 */
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "testing/linux_side.h"
#include "testing/tmpfs_mount.h"

namespace vk::testing {

namespace {

using DosFileName = WCHAR*(CDECL*)(const char*);

/// The folder as Wine shows a Unix path, or nullopt off Wine.
std::optional<std::filesystem::path> wine_path_of(const std::string& unix_path) {
  // The converter is looked up by name at run time, so the program still loads where kernel32 has
  // no such export; convert is then null and the result is nullopt.
  const auto convert = reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
  if (convert == nullptr) return std::nullopt;
  WCHAR* converted = convert(unix_path.c_str());
  if (converted == nullptr) return std::nullopt;
  // The text is copied into path before the buffer goes back to the process heap with HeapFree.
  std::filesystem::path path(converted);
  ::HeapFree(::GetProcessHeap(), 0, converted);
  // Wine answers with the \\?\ prefix; the tests' own paths have none.
  const std::wstring text = path.native();
  // For example \\?\D:\m becomes D:\m, since substr(4) drops the four prefix characters.
  if (text.starts_with(L"\\\\?\\")) path = text.substr(4);
  return path;
}

}  // namespace

std::optional<TmpfsMount> TmpfsMount::make(const std::filesystem::path&, std::uint64_t size_bytes,
                                           std::string& why_not) {
  try {
    auto side = std::make_shared<LinuxSide>();
    // A failed ask, or an answer without a string "path", throws and ends in the catch below with
    // why_not set; the unnamed folder parameter is not sent.
    const nlohmann::json answer = side->ask({{"op", "tmpfs"}, {"size", size_bytes}});
    const std::string unix_path = answer.at("path").get<std::string>();
    auto path = wine_path_of(unix_path);
    if (!path) {
      why_not = "Wine shows no folder for " + unix_path;
      return std::nullopt;
    }
    return TmpfsMount(std::move(*path), std::move(side));
  } catch (const std::exception& error) {
    why_not = std::string("the Linux side could not mount one: ") + error.what();
    return std::nullopt;
  }
}

// The moved-from mount is left with an empty path and no LinuxSide, so destroying it does not drop
// the connection the new mount holds.
TmpfsMount::TmpfsMount(TmpfsMount&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_held(std::move(other.m_held)) {}

// Dropping the connection makes the Linux side unmount the disk.
TmpfsMount::~TmpfsMount() = default;

std::uint64_t TmpfsMount::free_bytes() const {
  ULARGE_INTEGER available{};
  // The trailing backslash makes the path name the folder itself; the figure returned is the space
  // free to this caller.
  if (!::GetDiskFreeSpaceExW((m_path.native() + L"\\").c_str(), &available, nullptr, nullptr)) {
    throw std::runtime_error("GetDiskFreeSpaceExW failed on " + m_path.string());
  }
  return available.QuadPart;
}

// Appends to the filler, creating it if absent, and writes at most the excess over leave each
// round; with 10000 bytes free and leave 1000, and free space falling by what is written, the
// writes are 4096, 4096 and 808 bytes.
void TmpfsMount::fill(std::uint64_t leave) {
  HANDLE file = ::CreateFileW(filler().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the filler on " + m_path.string());
  // Written, not reserved: the space is taken exactly as another program's data would take it.
  const std::vector<char> block(4096, 'f');
  while (free_bytes() > leave) {
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(block.size(), free_bytes() - leave));
    DWORD written = 0;
    // A failed or empty write ends the loop, so a disk that takes no more bytes stops the filling
    // rather than looping forever.
    if (!::WriteFile(file, block.data(), want, &written, nullptr) || written == 0) break;
  }
  ::CloseHandle(file);
}

// The result of DeleteFileW is ignored, so draining with no filler present does nothing and
// reports nothing.
void TmpfsMount::drain() { ::DeleteFileW(filler().c_str()); }

}  // namespace vk::testing
