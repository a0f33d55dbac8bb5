#pragma once

// Fetching an update's new content into the workspace's content store: each file is received
// into "<sha256>.part" while it is hashed, flushed, and renamed to "<sha256>" only when its
// size and digest are exactly the manifest's. Content already in the store is not fetched
// again, so an interrupted or cancelled update loses only the files still in flight.
//
// A connection that breaks mid-body is resumed from the byte where it stopped (Range with
// If-Range on the server's validator) after a growing wait, up to five times. A file whose
// download fails for another reason than a stop keeps its bytes for the next attempt, outside
// the store: the workspace's "kept" folder holds "<sha256>" and "<sha256>.json" (length,
// validator, time), so the store itself only ever holds verified content and partial files.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "game_updater/manifest.h"
#include "game_updater/targets.h"
#include "commands/events.h"
#include "base/result.h"
#include "net/http.h"

namespace vk {

inline constexpr std::size_t kConcurrentUpdateDownloads = 4;

/// The progress of one update's download phase, shared by its concurrent downloads.
class UpdateDownloadProgress {
 public:
  UpdateDownloadProgress(EventSink& events, const std::optional<std::string>& operation_id, std::uint64_t total)
      : m_events(events), m_operation_id(operation_id), m_total(total) {}

  /// Counts received bytes and emits "downloading" whenever the whole percent changes.
  void add(std::uint64_t bytes);
  std::uint64_t received() const { return m_received.load(); }
  std::uint64_t total() const { return m_total; }

 private:
  EventSink& m_events;
  const std::optional<std::string>& m_operation_id;
  const std::uint64_t m_total;
  std::atomic<std::uint64_t> m_received{0};
  /// Starts at the largest value so that the first computed percent is always reported.
  std::atomic<std::uint64_t> m_last_whole_percent{UINT64_MAX};
};

struct StoreDownload {
  const net::HttpClient& client;
  /// The workspace's "cache" folder.
  const std::filesystem::path& cache_folder;
  std::string_view trusted_host;
  UpdateDownloadProgress& progress;
  /// Hashes content already in the store (hash_file_without_links when empty).
  FileHasher hasher = {};
  /// The first wait before reconnecting a broken transfer (1 s when absent); tests shorten it.
  std::optional<std::chrono::milliseconds> first_reconnect_wait = {};
};

/// The workspace folder that keeps the bytes of unfinished update files between attempts.
std::filesystem::path kept_update_folder(const std::filesystem::path& cache_folder);

/// The bytes of this content kept for a later attempt (0 when none are usable).
std::uint64_t kept_update_bytes(const std::filesystem::path& cache_folder, std::string_view sha256);

/// Makes the store hold the file's content. Either the store file named by the lower-case
/// digest is there and verified, or the store is as it was (the partial file is deleted on every
/// failure). A stop request ends a pending network wait at once with "DOWNLOAD_CANCELLED".
Result<void> download_to_store(const StoreDownload& download, const UpdateFile& file, std::stop_token stop);

/// Runs download_to_store for every file, at most four at a time, the next starting as soon as
/// one ends. The first failure stops the others at once and is the result; so does a stop
/// request on `cancel` ("DOWNLOAD_CANCELLED"). Files already completed stay in the store.
Result<void> download_all_to_store(const StoreDownload& download, std::span<const UpdateFile> files,
                                   std::stop_token cancel);

}  // namespace vk
