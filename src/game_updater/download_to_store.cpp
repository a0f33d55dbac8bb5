#include "game_updater/download_to_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "download_control/download_control.h"
#include "game_updater/blocked.h"
#include "game_updater/case_fold.h"
#include "game_updater/targets.h"
#include "net/download_url.h"
#include "seasons/partial_download.h"
#include "base/sha256.h"
#include "platform/file_descriptor.h"
#include "platform/fs.h"

namespace vk {

namespace {

constexpr std::string_view kPartialSuffix = ".part";
constexpr std::size_t kReceiveBufferSize = 1 << 20;

Result<void> stop_point(std::stop_token stop) {
  if (stop.stop_requested()) return fail(std::string(kDownloadCancelled));
  return {};
}

Result<void> write_all(int fd, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return blocked("cannot write update download");
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

/// Receives the body into the open partial file while hashing it; the digest of what was written.
Result<std::string> receive_body(net::HttpResponse& response, int fd, const UpdateFile& file,
                                 UpdateDownloadProgress& progress, std::stop_token stop) {
  std::vector<std::byte> buffer(kReceiveBufferSize);
  Sha256 digest;
  std::uint64_t written = 0;
  while (true) {
    auto received = response.read_some(buffer, stop);
    if (!received) {
      if (received.error().cancelled()) return fail(std::string(kDownloadCancelled));
      return fail(std::string("Game update download was interrupted"));
    }
    if (*received == 0) break;
    const std::uint64_t size = *received;
    if (written > UINT64_MAX - size) return blocked("invalid download size");
    if (written + size > file.bytes) return fail(std::string("Game update file exceeds its expected size"));
    const auto chunk = std::span<const std::byte>(buffer.data(), *received);
    VK_TRY_VOID(write_all(fd, chunk));
    digest.update(chunk);
    written += size;
    progress.add(size);
    VK_TRY_VOID(stop_point(stop));
  }
  if (written != file.bytes) return fail(std::string("Game update SHA-256 verification failed"));
  return digest.finish();
}

}  // namespace

void UpdateDownloadProgress::add(std::uint64_t bytes) {
  const std::uint64_t received = m_received.fetch_add(bytes) + bytes;
  if (m_total == 0) return;
  const double percent = std::min(99.0, static_cast<double>(received) / static_cast<double>(m_total) * 100.0);
  const auto whole = static_cast<std::uint64_t>(std::floor(percent));
  if (m_last_whole_percent.exchange(whole) == whole) return;
  (void)m_events.emit(kGameUpdateProgress,
                      game_update_progress(m_operation_id, "downloading", received, m_total, percent));
}

Result<void> download_to_store(const StoreDownload& download, const UpdateFile& file, std::stop_token stop) {
  const std::string hash = ascii_lower(file.sha256);
  const auto store_file = VK_TRY(resolve_target(download.cache_folder, hash, Missing::allowed));
  const FileHasher& hasher = download.hasher ? download.hasher : FileHasher(hash_file_without_links);
  if (VK_TRY(matches_identity(store_file, file.bytes, file.sha256, hasher))) return {};

  const auto partial = VK_TRY(resolve_target(download.cache_folder, hash + std::string(kPartialSuffix),
                                             Missing::allowed));
  // A partial file left by an earlier attempt (a killed launcher) is never resumed.
  if (auto kind = platform::look_up(partial, platform::Links::follow); !kind || *kind != platform::FileKind::missing) {
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT) return blocked("cannot restart incomplete file");
  }
  PartialDownloadGuard guard(partial, true);

  const auto url = VK_TRY(validate_download_url(file.url, download.trusted_host));
  VK_TRY_VOID(stop_point(stop));
  auto response = download.client.get(url, stop);
  if (!response) {
    if (response.error().cancelled()) return fail(std::string(kDownloadCancelled));
    return fail(std::string("Could not download game update"));
  }
  const auto announced = response->content_length();
  if (response->status() != 200 || (announced && *announced != file.bytes)) {
    return fail(std::string("Game update server returned an invalid file"));
  }

  platform::FileDescriptor fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return blocked("cannot create update download");
  const std::string digest = VK_TRY(receive_body(*response, fd.get(), file, download.progress, stop));
  if (::fsync(fd.get()) != 0 || !fd.close()) return blocked("cannot flush update download");
  if (digest != hash) return fail(std::string("Game update SHA-256 verification failed"));

  VK_TRY_VOID(stop_point(stop));
  if (::rename(partial.c_str(), store_file.c_str()) != 0) return blocked("cannot publish verified update file");
  guard.disarm();
  return {};
}

Result<void> download_all_to_store(const StoreDownload& download, std::span<const UpdateFile> files,
                                   std::stop_token cancel) {
  // One stop for the whole phase: the operation's cancellation and the first failure both end
  // every download still running.
  std::stop_source phase;
  std::stop_callback forward_cancel(cancel, [&phase] { phase.request_stop(); });

  std::mutex mutex;
  std::optional<std::string> first_failure;
  std::size_t next = 0;

  auto lane = [&] {
    while (true) {
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        if (next == files.size() || phase.stop_requested()) return;
        index = next++;
      }
      auto done = download_to_store(download, files[index], phase.get_token());
      if (!done) {
        std::lock_guard lock(mutex);
        // Downloads stopped because of another one's failure only echo that stop.
        if (!first_failure && !phase.stop_requested()) first_failure = done.error();
        phase.request_stop();
        return;
      }
    }
  };
  {
    std::vector<std::jthread> lanes;
    for (std::size_t i = 0; i < std::min(files.size(), kConcurrentUpdateDownloads); ++i) lanes.emplace_back(lane);
  }
  if (cancel.stop_requested()) return fail(std::string(kDownloadCancelled));
  if (first_failure) return fail(*first_failure);
  return {};
}

}  // namespace vk
