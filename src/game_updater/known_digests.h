#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/result.h"
#include "platform/link_free_files.h"

namespace vk {

/// The digests of files already hashed during one update, each kept with the file's identity
/// and times (device, inode, size, modification and change times) as they were while it was
/// read. A file asked for again is answered from memory when those are unchanged, and hashed
/// again otherwise: any write, truncation, replacement or attribute change moves the change
/// time, which no program can set back.
///
/// A file changed shortly before it was read could be changed again within the same tick of the
/// file system's clock without its times moving, so only files left alone for `quiet` before
/// they were read are remembered; a game's files usually have been for days.
class KnownDigests {
 public:
  explicit KnownDigests(std::chrono::nanoseconds quiet = std::chrono::seconds(2)) : m_quiet(quiet) {}
  KnownDigests(const KnownDigests&) = delete;
  KnownDigests& operator=(const KnownDigests&) = delete;

  /// As hash_file_without_links, from memory where the file provably has not changed. Safe to
  /// call from several threads.
  Result<std::string> hash(const std::filesystem::path& path);

  /// What reads a file opened by read_and_remember: the digest of every byte it read, up to
  /// the end of the file. It may do more with the bytes (copy them, say).
  using Reader = std::function<Result<std::string>(platform::LinkFreeFile&)>;

  /// Reads the file in full with `reader`, never answering from memory, and remembers the
  /// digest it gives on the same terms as hash().
  Result<std::string> read_and_remember(const std::filesystem::path& path, const Reader& reader);

 private:
  /// Opens a file as hash_file_without_links does, with its stamp.
  static Result<std::pair<platform::LinkFreeFile, platform::FileStamp>> open(const std::filesystem::path& path);
  Result<std::string> read(const std::filesystem::path& path, platform::LinkFreeFile& file,
                           const platform::FileStamp& stamp, const Reader& reader);

  struct Known {
    platform::FileStamp stamp;
    std::string digest;
  };

  const std::chrono::nanoseconds m_quiet;
  std::mutex m_mutex;
  std::unordered_map<std::filesystem::path::string_type, Known> m_known;
};

}  // namespace vk
