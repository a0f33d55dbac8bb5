/*
 * Caches SHA-256 digests of files opened through LinkFreeFile. Each digest is keyed by native path
 * together with the file's stamp. hash() answers from the cache when a fresh open shows an equal
 * stamp; read_and_remember() always reads with the caller's reader. Both store a digest only when
 * the stamp did not change while reading and the file had been quiet for m_quiet beforehand. The
 * mutex guards only the map, and reading happens outside it.
 */
#include "game_updater/known_digests.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "seasons/file_digest.h"

namespace vk {

Result<std::pair<platform::LinkFreeFile, platform::FileStamp>> KnownDigests::open(const std::filesystem::path& path) {
  // The same opening and the same failures as hash_file_without_links.
  auto file = platform::LinkFreeFile::open(path, platform::FileAccess::read);
  if (!file) return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(file.error())));
  const auto stamp = file->stamp();
  if (!stamp) return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(stamp.error())));
  if (!stamp->regular) return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(platform::not_a_regular_file_error())));
  return std::pair{std::move(*file), *stamp};
}

Result<std::string> KnownDigests::hash(const std::filesystem::path& path) {
  // The file is opened even when the digest is cached. This makes a missing file, a folder or a
  // link fail exactly as hashing does, and the stamp compared is the current one.
  auto [file, stamp] = VK_TRY(open(path));
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_known.find(path.native()); it != m_known.end() && it->second.stamp == stamp) {
      return it->second.digest;
    }
  }
  return read(path, file, stamp, [](platform::LinkFreeFile& opened) { return sha256_of(opened); });
}

Result<std::string> KnownDigests::read_and_remember(const std::filesystem::path& path, const Reader& reader) {
  auto [file, stamp] = VK_TRY(open(path));
  return read(path, file, stamp, reader);
}

Result<std::string> KnownDigests::read(const std::filesystem::path& path, platform::LinkFreeFile& file,
                                       const platform::FileStamp& stamp, const Reader& reader) {
  // Taken before reading, so the quiet period is measured against the start of the read.
  const std::chrono::nanoseconds reading_began = std::chrono::system_clock::now().time_since_epoch();
  std::string digest = VK_TRY(reader(file));
  const auto after = file.stamp();
  const bool unchanged = after && *after == stamp;
  // Example with quiet at 2 s: a file changed at 10 s and read from 11 s gives 12 s, which is not
  // before 11 s. Its digest is returned but not remembered.
  const bool quiet_before = std::chrono::nanoseconds(stamp.changed_ns) + m_quiet < reading_began;
  if (unchanged && quiet_before) {
    std::lock_guard lock(m_mutex);
    m_known.insert_or_assign(path.native(), Known{stamp, digest});
  }
  return digest;
}

}  // namespace vk
