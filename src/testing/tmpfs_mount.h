#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vk::testing {

/// A small tmpfs mounted for one test, so that a full disk is a real one: writes there fail
/// with ENOSPC (Windows: ERROR_DISK_FULL) once it is full. Unmounted (lazily, so an open file
/// cannot keep it) when the object goes.
///
/// On Windows, under Wine, the Linux side of the machine (src/testing/linux_side.py) mounts it
/// on a private folder of its own, which the test reaches through Wine's Z: drive; the test is
/// registered with `vk_use_linux_side(<test>)`. The disk is unmounted when the object goes, when
/// the test program ends however it ends (its connection to the Linux side closes), and at the
/// latest when the run's clean-up step stops the Linux side.
class TmpfsMount {
 public:
  /// Mounts a tmpfs of `size_bytes` on `folder` (created when missing); on Windows on the Linux
  /// side's own folder instead (path() says where). nullopt, with the reason in `why_not`, when
  /// no tmpfs can be mounted (not root, no mount rights in a container, no Linux side on a
  /// Windows machine): the test then skips.
  static std::optional<TmpfsMount> make(const std::filesystem::path& folder, std::uint64_t size_bytes,
                                        std::string& why_not);

  TmpfsMount(TmpfsMount&& other) noexcept;
  TmpfsMount& operator=(TmpfsMount&&) = delete;
  ~TmpfsMount();

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

  /// Bytes an ordinary writer may still use.
  std::uint64_t free_bytes() const;

  /// Another writer takes the space: a filler file is grown until at most `leave` bytes stay
  /// free. Grows the same filler when called again.
  void fill(std::uint64_t leave = 0);
  /// The other writer goes away again.
  void drain();

 private:
  explicit TmpfsMount(std::filesystem::path path, std::shared_ptr<void> held = {})
      : m_path(std::move(path)), m_held(std::move(held)) {}
  std::filesystem::path filler() const { return m_path / ".filler"; }
  std::filesystem::path m_path;
  /// Windows: the connection to the Linux side, which keeps the mount while it is open.
  std::shared_ptr<void> m_held;
};

}  // namespace vk::testing

/// Skips the current test when no tmpfs can be mounted; otherwise declares `name` as the mount.
#define VK_MOUNT_TMPFS_OR_SKIP(name, folder, size)                                                  \
  std::string name##_why_not;                                                                       \
  auto name##_made = ::vk::testing::TmpfsMount::make((folder), (size), name##_why_not);            \
  if (!name##_made) GTEST_SKIP() << "cannot mount a tmpfs for a full-disk test: " << name##_why_not; \
  ::vk::testing::TmpfsMount& name = *name##_made
