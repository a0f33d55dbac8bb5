#include "game_updater/durable_steps.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_updater/blocked.h"
#include "game_updater/fault_point.h"
#include "base/sha256.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

/// How many flushes of a group wait at the same time: enough for a journalling file system to
/// gather them into few commits, few enough to be cheap threads.
constexpr std::size_t kFlushesAtOnce = 8;

/// A copy moves this much per read and write; the buffer is not cleared first, which would cost
/// more than the copy for the many small files of a game.
constexpr std::size_t kCopyBufferSize = 1 << 20;

/// How many deletions of a group wait for the disk at the same time.
constexpr std::size_t kRemovalsAtOnce = 8;

/// How many copies of a group run at the same time, at most (see copies_at_once).
constexpr unsigned kCopiesAtOnce = 4;

/// Write-back of a copy is started every this many bytes.
constexpr std::size_t kWriteBackStride = 8 << 20;

using platform::FlushedEntry;
using platform::LinkFreeFile;

/// One flush, or the error injected in its place: 0 or the error number.
int flush_one(const std::filesystem::path& path, FlushedEntry kind, int injected) {
  int error = injected != 0 ? injected : platform::flush_entry(path, kind);
  if (kind == FlushedEntry::folder && folder_flush_unsupported(error)) error = 0;
  return error;
}

/// Flushes every path, several at a time; whether all were flushed.
bool flush_together(std::span<const std::filesystem::path> paths, FlushedEntry kind, std::string_view step) {
  if (paths.empty()) return true;
  fault_point(step);
  // Asked here, in order, rather than from the helper threads: the seams are not thread-safe.
  std::vector<int> injected(paths.size());
  for (int& error : injected) error = injected_error(step);

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto flush_some = [&] {
    for (std::size_t i = next++; i < paths.size() && !failed; i = next++) {
      if (flush_one(paths[i], kind, injected[i]) != 0) failed = true;
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < std::min(paths.size(), kFlushesAtOnce); ++i) helpers.emplace_back(flush_some);
    flush_some();
  }
  return !failed;
}

/// One deletion of remove_file, without its fault point: whether the file is gone.
bool remove_name(const std::filesystem::path& path) { return platform::remove_entry(path) == 0; }

/// The files of remove_files, handed to the helpers one at a time, in order.
class DeletionHandover {
 public:
  explicit DeletionHandover(std::span<const std::filesystem::path> files) : m_files(files) {}

  /// Lets a helper delete the next file; false once a deletion has failed.
  bool hand_over_next() {
    std::lock_guard lock(m_mutex);
    if (m_failed) return false;
    ++m_handed;
    m_changed.notify_one();
    return true;
  }

  /// Nothing more will be handed over: the helpers finish what was and return.
  void close() {
    {
      std::lock_guard lock(m_mutex);
      m_closed = true;
    }
    m_changed.notify_all();
  }

  /// A helper's work: deletes what is handed over until the handover is closed or fails.
  void delete_handed_over() {
    std::unique_lock lock(m_mutex);
    while (true) {
      m_changed.wait(lock, [this] { return m_next < m_handed || m_closed; });
      if (m_next == m_handed || m_failed) return;
      const std::size_t i = m_next++;
      lock.unlock();
      const bool removed = remove_name(m_files[i]);
      lock.lock();
      if (!removed) m_failed = true;
    }
  }

  bool failed() {
    std::lock_guard lock(m_mutex);
    return m_failed;
  }

 private:
  std::span<const std::filesystem::path> m_files;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_handed = 0;  ///< m_files[0, m_handed) may be deleted
  std::size_t m_next = 0;    ///< the next of those a helper takes
  bool m_closed = false;
  bool m_failed = false;
};

/// Closes a handover when dropped.
class HandoverCloser {
 public:
  explicit HandoverCloser(DeletionHandover& handover) : m_handover(handover) {}
  HandoverCloser(const HandoverCloser&) = delete;
  HandoverCloser& operator=(const HandoverCloser&) = delete;
  ~HandoverCloser() { m_handover.close(); }

 private:
  DeletionHandover& m_handover;
};

}  // namespace

bool folder_flush_unsupported(int error) { return platform::folder_flush_unsupported(error); }

Result<void> flush_file(const std::filesystem::path& path, std::string_view step, std::string_view reason) {
  fault_point(step);
  if (flush_one(path, FlushedEntry::file, injected_error(step)) != 0) return blocked(reason);
  return {};
}

Result<void> flush_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason) {
  fault_point(step);
  // Some file systems (network and user-space mounts among them) cannot flush a folder at all;
  // there the rename is as durable as it will ever be, and waiting for more would block for good.
  if (flush_one(folder, FlushedEntry::folder, injected_error(step)) != 0) return blocked(reason);
  return {};
}

Result<void> flush_files(std::span<const std::filesystem::path> files, std::string_view step,
                         std::string_view reason) {
  if (!flush_together(files, FlushedEntry::file, step)) return blocked(reason);
  return {};
}

Result<void> flush_folders(std::span<const std::filesystem::path> folders, std::string_view step,
                           std::string_view reason) {
  if (!flush_together(folders, FlushedEntry::folder, step)) return blocked(reason);
  return {};
}

Result<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view step,
                         std::string_view reason) {
  fault_point(step);
  if (platform::rename_entry(from, to) != 0) return blocked(reason);
  return {};
}

Result<void> remove_file(const std::filesystem::path& path, std::string_view step, std::string_view reason) {
  fault_point(step);
  if (!remove_name(path)) return blocked(reason);
  return {};
}

Result<void> remove_files(std::span<const std::filesystem::path> files, std::string_view step,
                          std::string_view reason) {
  DeletionHandover handover(files);
  {
    std::vector<std::jthread> helpers;
    // Closed before the helpers are joined, also when a fault hook throws.
    const HandoverCloser closer(handover);
    for (std::size_t i = 0; i < std::min(files.size(), kRemovalsAtOnce); ++i) {
      helpers.emplace_back([&handover] { handover.delete_handed_over(); });
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The seams are not thread-safe: asked here, in order, not on the helpers.
      fault_point(step);
      if (!handover.hand_over_next()) break;
    }
  }
  if (handover.failed()) return blocked(reason);
  return {};
}

Result<void> make_folder(const std::filesystem::path& folder, std::string_view step, std::string_view reason) {
  fault_point(step);
  if (const int error = platform::make_folder(folder); error != 0 && !platform::already_exists(error)) {
    return blocked(reason);
  }
  return {};
}

unsigned copies_at_once() { return std::clamp(std::thread::hardware_concurrency(), 1u, kCopiesAtOnce); }

Result<std::string> copy_and_hash_from(platform::LinkFreeFile& source, const std::filesystem::path& to,
                                       std::uint32_t mode, std::string_view reason) {
  auto target = LinkFreeFile::open(to, platform::FileAccess::create_new, platform::LinkCheck::every_component, 0600);
  if (!target) return blocked(reason);
  // Not zero-filled: every byte used is read first (see kCopyBufferSize).
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kCopyBufferSize);
  Sha256 digest;
  bool copied = true;
  std::uint64_t written = 0;
  std::uint64_t written_back = 0;
  while (true) {
    const auto n = source.read(std::span(buffer.get(), kCopyBufferSize));
    if (!n || *n == 0) {
      copied = n.has_value();
      break;
    }
    const auto bytes = std::span<const std::byte>(buffer.get(), *n);
    digest.update(bytes);
    if (target->write_all(bytes) != 0) {
      copied = false;
      break;
    }
    written += *n;
    if (written - written_back >= kWriteBackStride) {
      target->start_write_back(written_back, written - written_back);
      written_back = written;
    }
  }
  if (copied && written > written_back) target->start_write_back(written_back, written - written_back);
  // Set after creation, unlike the creation mode, so the umask does not narrow it.
  copied = copied && target->set_permission_bits(mode) == 0;
  if (!copied || target->close() != 0) {
    target->close();
    (void)platform::remove_entry(to, platform::LinkCheck::last_component);
    return blocked(reason);
  }
  return digest.finish();
}

namespace {

/// One copy of copy_and_hash_together; safe to run on several threads at once.
Result<std::string> copy_and_hash_one(const std::filesystem::path& from, const std::filesystem::path& to,
                                      std::uint32_t mode, std::string_view reason) {
  auto source = LinkFreeFile::open(from, platform::FileAccess::read);
  if (!source) return blocked(reason);
  return copy_and_hash_from(*source, to, mode, reason);
}

std::uint64_t size_of(const std::filesystem::path& path) {
  const auto status = platform::entry_status(path, platform::Links::follow);
  return status ? status->size : 0;
}

}  // namespace

Result<std::vector<std::string>> copy_and_hash_together(std::span<const CopyJob> jobs, std::string_view step,
                                                        std::string_view reason) {
  if (jobs.empty()) return std::vector<std::string>{};
  fault_point(step);
  // Largest first, so that big files do not end up queued behind each other on one thread.
  std::vector<std::size_t> order(jobs.size());
  std::vector<std::uint64_t> sizes(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    order[i] = i;
    sizes[i] = size_of(jobs[i].from);
  }
  std::ranges::stable_sort(order, [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  std::vector<Result<std::string>> digests(jobs.size(), Result<std::string>(fail(std::string())));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto copy_some = [&] {
    for (std::size_t i = next++; i < order.size() && !failed; i = next++) {
      const CopyJob& job = jobs[order[i]];
      digests[order[i]] = copy_and_hash_one(job.from, job.to, job.mode, reason);
      if (!digests[order[i]]) failed = true;
    }
  };
  {
    const std::size_t threads = copies_at_once();
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < std::min<std::size_t>(jobs.size(), threads); ++i) helpers.emplace_back(copy_some);
    copy_some();
  }
  if (failed) return blocked(reason);
  std::vector<std::string> answer;
  answer.reserve(jobs.size());
  for (auto& digest : digests) answer.push_back(std::move(*digest));
  return answer;
}

Result<void> set_permission_bits(const std::filesystem::path& path, std::uint32_t mode, std::string_view reason) {
  auto file = LinkFreeFile::open(path, platform::FileAccess::read);
  if (!file || file->set_permission_bits(mode) != 0) return blocked(reason);
  return {};
}

std::optional<std::uint32_t> permission_bits(const std::filesystem::path& path) {
  const auto status = platform::entry_status(path, platform::Links::dont_follow);
  if (!status || status->kind == platform::FileKind::missing) return std::nullopt;
  return status->permission_bits;
}

}  // namespace vk
