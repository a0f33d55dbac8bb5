#include "game_updater/download_to_store.h"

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
#include "net/resumable_body.h"
#include "base/sha256.h"
#include "platform/fs.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

constexpr std::string_view kPartialSuffix = ".part";
constexpr std::size_t kReceiveBufferSize = 1 << 20;

Result<void> stop_point(std::stop_token stop) {
  if (stop.stop_requested()) return fail(std::string(kDownloadCancelled));
  return {};
}

using platform::LinkCheck;

Result<void> write_all(platform::LinkFreeFile& file, std::span<const std::byte> bytes) {
  if (file.write_all(bytes) != 0) return blocked("cannot write update download");
  return {};
}

constexpr std::string_view kInvalidFile = "Game update server returned an invalid file";
constexpr std::string_view kInterrupted = "Game update download was interrupted";
constexpr std::string_view kDigestFailed = "Game update SHA-256 verification failed";
constexpr std::string_view kRecordSuffix = ".json";

/// The kept bytes of one content and their record, in the workspace's "kept" folder.
struct KeptUpdateFile {
  std::filesystem::path folder;
  std::string hash;

  std::filesystem::path bytes() const { return folder / hash; }
  std::filesystem::path record() const { return folder / (hash + std::string(kRecordSuffix)); }

  /// The record, when it and the bytes agree and some of the file (of `file_bytes`, when known)
  /// is still missing.
  std::optional<ResumeRecord> usable(std::optional<std::uint64_t> file_bytes) const {
    if (!platform::regular_file_size(record())) return std::nullopt;
    const auto text = platform::read_file(record());
    if (!text) return std::nullopt;
    auto parsed = parse_resume_record(*text);
    const auto size = platform::regular_file_size(bytes());
    if (!parsed || !parsed->length || !size || *size != *parsed->length || *size == 0 ||
        (file_bytes && (*size >= *file_bytes || (parsed->total && *parsed->total != *file_bytes)))) {
      return std::nullopt;
    }
    return parsed;
  }

  void forget() const {
    (void)platform::remove_entry(bytes(), LinkCheck::last_component);
    (void)platform::remove_entry(record(), LinkCheck::last_component);
    // An empty folder goes too, so a finished update leaves the workspace as it found it.
    (void)platform::remove_empty_folder(folder);
  }

  /// Moves the partial file here with its record; false when that cannot be done.
  bool keep(const std::filesystem::path& partial, ResumeRecord record_to_write) const {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    if (platform::rename_entry(partial, bytes(), LinkCheck::last_component) != 0) return false;
    if (!platform::write_file_atomically(record(), resume_record_text(record_to_write))) {
      forget();
      return false;
    }
    return true;
  }
};

/// One file's transfer: the partial file, what it holds so far and what the server said.
struct StoreTransfer {
  const StoreDownload& download;
  const UpdateFile& file;
  const net::Url& url;
  std::stop_token stop;
  platform::LinkFreeFile& partial_file;
  Sha256 digest;
  std::uint64_t written = 0;
  std::string validator;  ///< empty when the server named none: then nothing is resumed

  /// Receives bodies into the partial file while hashing them, reconnecting when the
  /// connection breaks; the digest of the whole file.
  Result<std::string> receive(net::HttpResponse response) {
    std::vector<std::byte> buffer(kReceiveBufferSize);
    ReconnectSchedule schedule(download.first_reconnect_wait);
    while (true) {
      auto received = response.read_some(buffer, stop);
      if (!received) {
        if (received.error().cancelled()) return fail(std::string(kDownloadCancelled));
        response = VK_TRY(reconnect(schedule));
        continue;
      }
      if (*received == 0) break;
      const std::uint64_t size = *received;
      if (written > UINT64_MAX - size) return blocked("invalid download size");
      if (written + size > file.bytes) return fail(std::string("Game update file exceeds its expected size"));
      const auto chunk = std::span<const std::byte>(buffer.data(), *received);
      VK_TRY_VOID(write_all(partial_file, chunk));
      digest.update(chunk);
      written += size;
      download.progress.add(size);
      VK_TRY_VOID(stop_point(stop));
    }
    if (written != file.bytes) return fail(std::string(kDigestFailed));
    return digest.finish();
  }

  /// Asks for the rest after a growing wait, until the server sends exactly the rest of the
  /// same file or the attempts are used up.
  Result<net::HttpResponse> reconnect(ReconnectSchedule& schedule) {
    if (validator.empty()) return fail(std::string(kInterrupted));
    while (const auto wait = schedule.next()) {
      if (!wait_unless_stopped(*wait, stop)) return fail(std::string(kDownloadCancelled));
      auto next = download.client.get(url, stop, net::RangeRequest{written, validator});
      if (!next) {
        if (next.error().cancelled()) return fail(std::string(kDownloadCancelled));
        continue;
      }
      if (continues_at(*next, written, file.bytes, validator)) return std::move(*next);
      // The file changed under the same address: what arrived so far is of no use.
      if (next->status() == 200) validator.clear();
      if (validator.empty()) return fail(std::string(kInterrupted));
    }
    return fail(std::string(kInterrupted));
  }
};

Result<void> download_once(const StoreDownload& download, const UpdateFile& file, std::stop_token stop,
                           bool use_kept, bool& resumed);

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

std::filesystem::path kept_update_folder(const std::filesystem::path& cache_folder) {
  return cache_folder.parent_path() / "kept";
}

std::uint64_t kept_update_bytes(const std::filesystem::path& cache_folder, std::string_view sha256) {
  const KeptUpdateFile kept{kept_update_folder(cache_folder), ascii_lower(sha256)};
  const auto record = kept.usable(std::nullopt);
  return record ? *record->length : 0;
}

Result<void> download_to_store(const StoreDownload& download, const UpdateFile& file, std::stop_token stop) {
  bool resumed = false;
  auto done = download_once(download, file, stop, true, resumed);
  // Kept bytes that do not make the right file get one clean start; a second failure is the
  // file's own.
  if (!done && resumed && done.error() == kDigestFailed) return download_once(download, file, stop, false, resumed);
  return done;
}

namespace {

Result<void> download_once(const StoreDownload& download, const UpdateFile& file, std::stop_token stop,
                           bool use_kept, bool& resumed) {
  resumed = false;
  const std::string hash = ascii_lower(file.sha256);
  const auto store_file = VK_TRY(resolve_target(download.cache_folder, hash, Missing::allowed));
  const FileHasher& hasher = download.hasher ? download.hasher : FileHasher(hash_file_without_links);
  const KeptUpdateFile kept{kept_update_folder(download.cache_folder), hash};
  if (VK_TRY(matches_identity(store_file, file.bytes, file.sha256, hasher))) {
    kept.forget();
    return {};
  }

  const auto partial = VK_TRY(resolve_target(download.cache_folder, hash + std::string(kPartialSuffix),
                                             Missing::allowed));
  // A partial file left by an earlier attempt (a killed launcher) is never resumed: only bytes
  // that a failure put aside with their record are.
  if (auto kind = platform::look_up(partial, platform::Links::follow); !kind || *kind != platform::FileKind::missing) {
    if (platform::remove_entry(partial, LinkCheck::last_component) != 0) return blocked("cannot restart incomplete file");
  }
  std::optional<ResumeRecord> record = use_kept ? kept.usable(file.bytes) : std::nullopt;
  if (!record) kept.forget();
  if (record && platform::rename_entry(kept.bytes(), partial, LinkCheck::last_component) != 0) {
    record.reset();
    kept.forget();
  }
  PartialDownloadGuard guard(partial, true);
  Sha256 digest;
  std::uint64_t offset = 0;
  if (record) {
    if (auto prefix = hash_prefix(partial, *record->length)) {
      digest = std::move(*prefix);
      offset = *record->length;
    }
  }

  const auto url = VK_TRY(validate_download_url(file.url, download.trusted_host));
  VK_TRY_VOID(stop_point(stop));
  auto request = [&](std::optional<net::RangeRequest> range) -> Result<net::HttpResponse> {
    auto response = download.client.get(url, stop, range);
    if (!response) {
      if (response.error().cancelled()) return fail(std::string(kDownloadCancelled));
      return fail(std::string("Could not download game update"));
    }
    return std::move(*response);
  };
  std::optional<net::RangeRequest> range;
  if (offset > 0) range = net::RangeRequest{offset, record->validator};
  auto response = VK_TRY(request(range));
  const bool continuing = offset > 0 && continues_at(response, offset, file.bytes, record->validator);
  if (offset > 0 && !continuing) {
    offset = 0;
    digest = Sha256();
    if (response.status() != 200) response = VK_TRY(request(std::nullopt));
  }
  kept.forget();
  if (!continuing) {
    // Kept bytes that cannot be continued go: the file starts clean.
    if (offset == 0 && platform::remove_entry(partial, LinkCheck::last_component) != 0) {
      return blocked("cannot restart incomplete file");
    }
    const auto announced = response.content_length();
    if (response.status() != 200 || (announced && *announced != file.bytes)) return fail(std::string(kInvalidFile));
  }

  auto opened = platform::LinkFreeFile::open(
      partial, continuing ? platform::FileAccess::append : platform::FileAccess::create_new, LinkCheck::last_component);
  if (!opened) return blocked("cannot create update download");
  platform::LinkFreeFile& partial_file = *opened;
  StoreTransfer transfer{download, file, url, stop, partial_file, std::move(digest), offset,
                         continuing ? record->validator : response_validator(response).value_or("")};
  resumed = continuing;
  auto received = transfer.receive(std::move(response));
  if (!received) {
    // A stop (a cancel, or another file's failure) discards; any other failure keeps what
    // arrived for the next attempt when the server named a validator.
    if (!stop.stop_requested() && !transfer.validator.empty() && transfer.written > 0 &&
        transfer.written < file.bytes && partial_file.flush() == 0 && partial_file.close() == 0 &&
        kept.keep(partial, ResumeRecord{transfer.written, file.bytes, transfer.validator, seconds_since_epoch()})) {
      guard.disarm();
    }
    return fail(std::move(received).error());
  }
  const std::string digest_text = std::move(*received);
  if (partial_file.flush() != 0 || partial_file.close() != 0) return blocked("cannot flush update download");
  if (digest_text != hash) return fail(std::string(kDigestFailed));

  VK_TRY_VOID(stop_point(stop));
  if (platform::rename_entry(partial, store_file, LinkCheck::last_component) != 0) {
    return blocked("cannot publish verified update file");
  }
  guard.disarm();
  return {};
}

}  // namespace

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
