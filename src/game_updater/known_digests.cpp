#include "game_updater/known_digests.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <time.h>

#include "game_updater/no_link_open.h"
#include "seasons/file_digest.h"
#include "platform/fs.h"

namespace vk {

namespace {

std::chrono::nanoseconds since_epoch(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::chrono::nanoseconds now() {
  timespec time{};
  ::clock_gettime(CLOCK_REALTIME, &time);
  return since_epoch(time);
}

}  // namespace

bool KnownDigests::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

KnownDigests::Stamp KnownDigests::stamp_of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

Result<std::string> KnownDigests::hash(const std::filesystem::path& path) {
  // The same opening and the same failures as hash_file_without_links.
  auto file = open_without_links(path, O_RDONLY | O_NONBLOCK);
  if (!file) return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(file.error())));
  struct stat before {};
  if (::fstat(file->get(), &before) != 0) return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(errno)));
  if (!S_ISREG(before.st_mode)) return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(EINVAL)));
  const Stamp stamp = stamp_of(before);
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_known.find(path.native()); it != m_known.end() && it->second.stamp == stamp) {
      return it->second.digest;
    }
  }

  const auto reading_began = now();
  std::string digest = VK_TRY(sha256_descriptor(file->get()));
  struct stat after {};
  const bool unchanged = ::fstat(file->get(), &after) == 0 && stamp_of(after) == stamp;
  const bool quiet_before = since_epoch(stamp.changed) + m_quiet < reading_began;
  if (unchanged && quiet_before) {
    std::lock_guard lock(m_mutex);
    m_known.insert_or_assign(path.native(), Known{stamp, digest});
  }
  return digest;
}

}  // namespace vk
