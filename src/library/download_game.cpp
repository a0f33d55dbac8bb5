// download_game, cancel_game_download, pause_game_download and kept_game_download: a season
// archive is streamed over HTTPS into "<archive>.part" in the downloads folder while it is
// hashed, and renamed to its final name only when its length and digest matched and nobody
// cancelled it meanwhile. A connection that breaks mid-body is resumed from the byte where it
// stopped (Range with If-Range on the server's validator) after a growing wait, up to five
// times; a download that fails or is paused keeps its bytes for the next call of the same
// archive (see kept_downloads.h), and a cancelled one discards them.
#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "app_state/app_state.h"
#include "base/sha256.h"
#include "commands/command_table.h"
#include "commands/registry.h"
#include "library/kept_downloads.h"
#include "net/download_url.h"
#include "net/http.h"
#include "net/resumable_body.h"
#include "platform/free_space.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "platform/writable_file.h"
#include "seasons/downloads_folder.h"
#include "seasons/partial_download.h"
#include "seasons/seasons.h"

namespace vk {

namespace {

constexpr std::string_view kPartialSuffix = ".part";
constexpr std::chrono::seconds kRequestTimeout{1800};
// A connection that brings nothing for this long is as good as broken: reconnect.
constexpr std::chrono::seconds kStallTimeout{60};
constexpr std::string_view kCouldNotReportStart = "Could not report download start";
constexpr std::string_view kDigestMismatch = "SHA-256 verification failed. The file does not match.";

// The body is received into a few large buffers; while the task receives into one, a blocking
// worker writes and hashes the ones before it, so disk and digest never stall the socket.
constexpr std::size_t kChunkBufferSize = 1 << 20;
constexpr std::size_t kChunkBuffers = 4;
constexpr std::size_t kChunkHandOver = 256 << 10;

Result<void> cancel_point(const DownloadHandle& handle) {
  if (handle.is_cancelled()) return fail(std::string(kDownloadCancelled));
  return {};
}

/// Writes and hashes chunks in arrival order on a blocking worker. For each chunk, in order: a
/// cancel point, the write, a cancel point, the digest, the byte count, the progress report.
/// The first failure stops the worker; the receiving side learns it when it hands over the
/// next chunk or finishes. Destroying the pipeline stops the worker and waits for it, so the
/// file, the handle and the events are never touched after that.
class ChunkPipeline {
 public:
  struct Progress {
    EventSink& events;
    const std::optional<std::string>& operation_id;
    std::optional<std::uint64_t> content_length;
  };

  /// Continues after `downloaded` bytes already in the file, whose digest state is `digest`.
  ChunkPipeline(WorkerPool& pool, platform::WritableFile& file, const DownloadHandle& handle, Progress progress,
                PercentReporter& percent, Sha256 digest, std::uint64_t downloaded)
      : m_file(file), m_handle(handle), m_progress(progress), m_percent(percent), m_digest(std::move(digest)),
        m_downloaded(downloaded) {
    for (std::size_t i = 0; i < kChunkBuffers; ++i) m_free.emplace_back(kChunkBufferSize);
    pool.post([this] { work(); });
  }

  ~ChunkPipeline() {
    std::unique_lock lock(m_mutex);
    m_abandoned = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_worker_done; });
  }

  /// A free buffer to receive into. Waits while every buffer is in flight; fails with the
  /// worker's failure, or "DOWNLOAD_CANCELLED" when the operation is cancelled meanwhile.
  Result<std::vector<std::byte>> acquire(std::stop_token cancel) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, cancel, [this] { return !m_free.empty() || m_failure; });
    if (m_failure) return fail(*m_failure);
    if (m_free.empty()) return fail(std::string(kDownloadCancelled));
    auto buffer = std::move(m_free.back());
    m_free.pop_back();
    return buffer;
  }

  /// Hands a filled buffer (its first `size` bytes) to the worker.
  void submit(std::vector<std::byte> buffer, std::size_t size) {
    std::lock_guard lock(m_mutex);
    m_queued.push_back({std::move(buffer), size});
    m_changed.notify_all();
  }

  /// Gives back a buffer that received nothing.
  void release(std::vector<std::byte> buffer) {
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(buffer));
  }

  /// No more chunks: waits until every queued one was written, so that every write has reached
  /// the operating system. The worker's failure, if it had one.
  Result<void> drain() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_worker_done; });
    if (m_failure) return fail(*m_failure);
    return {};
  }

  /// Waits until every queued chunk was written and keeps the worker running: the file then
  /// holds exactly downloaded() bytes. The worker's failure, if it had one.
  Result<void> flush() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return (m_queued.empty() && !m_working) || m_worker_done; });
    if (m_failure) return fail(*m_failure);
    return {};
  }

  /// After a successful drain() or flush(): the bytes written; after drain(), their digest.
  std::uint64_t downloaded() {
    std::lock_guard lock(m_mutex);
    return m_downloaded;
  }
  std::string digest() { return m_digest.finish(); }

 private:
  struct Chunk {
    std::vector<std::byte> buffer;
    std::size_t size;
  };

  void work() {
    while (true) {
      Chunk chunk;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_abandoned || m_closed || !m_queued.empty(); });
        if (m_abandoned || m_queued.empty()) break;
        chunk = std::move(m_queued.front());
        m_queued.pop_front();
        m_working = true;
      }
      if (auto done = handle_chunk(chunk); !done) {
        std::lock_guard lock(m_mutex);
        m_failure = done.error();
        m_working = false;
        break;
      }
      std::lock_guard lock(m_mutex);
      m_working = false;
      m_free.push_back(std::move(chunk.buffer));
      m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_worker_done = true;
    m_changed.notify_all();
  }

  Result<void> handle_chunk(const Chunk& chunk) {
    VK_TRY_VOID(cancel_point(m_handle));
    if (auto written = m_file.write_all(std::span(chunk.buffer.data(), chunk.size)); !written) {
      return fail(fmt::format("Could not write file: {}", written.error()));
    }
    VK_TRY_VOID(cancel_point(m_handle));
    m_digest.update(std::span(chunk.buffer.data(), chunk.size));
    {
      std::lock_guard lock(m_mutex);
      m_downloaded += chunk.size;
    }
    if (auto percent = m_percent.next(m_downloaded, m_progress.content_length)) {
      (void)m_progress.events.emit(
          kGameDownloadProgress,
          game_download_progress(m_progress.operation_id, m_downloaded, m_progress.content_length, *percent));
    }
    return {};
  }

  platform::WritableFile& m_file;
  const DownloadHandle& m_handle;
  Progress m_progress;
  PercentReporter& m_percent;

  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  std::deque<Chunk> m_queued;
  std::vector<std::vector<std::byte>> m_free;
  std::optional<std::string> m_failure;
  bool m_closed = false;
  bool m_abandoned = false;
  bool m_worker_done = false;
  bool m_working = false;

  // Owned by the worker until it is done (the count is also read under the mutex).
  Sha256 m_digest;
  std::uint64_t m_downloaded = 0;
};

/// How a body read ended: completely, or broken off (with the client's error text).
struct BodyEnd {
  std::optional<std::string> interruption;
};

struct Download {
  CommandContext& context;
  const Season& season;
  const std::string& expected_sha256;
  const net::HttpClient& client;
  const net::Url& url;
  DownloadHandle& handle;
  std::optional<PartialDownloadGuard>& guard;

  /// Set while the partial file holds bytes worth keeping for a later call: the server named a
  /// validator that a range request can check them against.
  std::optional<ResumeRecord> keepable;
  std::optional<KeptDownloads> kept;
  PercentReporter percent;

  struct Outcome {
    std::filesystem::path final_path;
    std::uint64_t downloaded;
    std::optional<std::uint64_t> content_length;
  };

  /// The download from the downloads folder to the published archive. Either the archive is
  /// published, or the downloads folder holds what it held before (the caller's failure exit
  /// removes the partial file through `guard`, or keeps its bytes through `kept`).
  Result<Outcome> run() {
    VK_TRY_VOID(cancel_point(handle));
    const auto data_dir = VK_TRY(context.app_data_dir());
    const auto downloads = downloads_folder(data_dir);
    std::error_code error;
    std::filesystem::create_directories(downloads, error);
    if (error) return fail(platform::os_error_text(error));
    VK_TRY_VOID(cancel_point(handle));

    const auto final_path = downloaded_archive(data_dir, season);
    auto partial_path = downloads / season.archive;
    partial_path += kPartialSuffix;
    kept.emplace(KeptDownloads::folder_in(data_dir), season.number, expected_sha256);
    kept->sweep(seconds_since_epoch());

    // Bytes from an earlier call or connection that turn out wrong get one clean start; a
    // second mismatch is the archive's own fault and ends the call.
    for (bool clean = false;; clean = true) {
      auto received = VK_TRY(receive_archive(downloads, partial_path, clean));
      if (sha256_matches(received.digest, expected_sha256)) {
        VK_TRY_VOID(handle.complete([&]() -> Result<void> {
          if (auto published = platform::rename_replacing(partial_path, final_path); !published) {
            return fail(fmt::format("Could not publish download: {}", published.error()));
          }
          guard->disarm();
          return {};
        }));
        kept->forget();
        return Outcome{final_path, received.downloaded, received.content_length};
      }
      keepable.reset();
      kept->forget();
      if (clean || !received.resumed) return fail(std::string(kDigestMismatch));
    }
  }

  struct Received {
    std::uint64_t downloaded;
    std::optional<std::uint64_t> content_length;
    std::string digest;
    bool resumed;  ///< some bytes came from an earlier call or connection
  };

  /// Fills the partial file with the whole archive: from kept bytes when `clean` is false and
  /// some are kept, reconnecting when the connection breaks.
  Result<Received> receive_archive(const std::filesystem::path& downloads, const std::filesystem::path& partial_path,
                                   bool clean) {
    // Kept bytes go back under the partial name first, so every failure from here on either
    // keeps them again or deletes them with the partial file.
    std::optional<KeptDownloads::Kept> resume;
    if (!clean) resume = kept->take(partial_path);
    guard.emplace(partial_path, true);
    Sha256 digest;
    std::uint64_t offset = 0;
    if (resume) {
      keepable = resume->record;
      keepable->length.reset();
      if (auto prefix = hash_prefix(partial_path, resume->length)) {
        digest = std::move(*prefix);
        offset = resume->length;
      } else {
        keepable.reset();
        kept->forget();
        resume.reset();
      }
    }

    std::optional<net::RangeRequest> range;
    if (offset > 0) range = net::RangeRequest{offset, resume->record.validator};
    auto response = VK_TRY(request(range));
    const bool continuing = offset > 0 && continues_at(response, offset, resume->record.total, resume->record.validator);
    if (offset > 0 && !continuing) {
      // The object changed, or the server ignores ranges: what was kept is of no use.
      keepable.reset();
      kept->forget();
      offset = 0;
      digest = Sha256();
      if (response.status() != 200) response = VK_TRY(request(std::nullopt));
    }
    if (response.status() < 200 || response.status() > 299) {
      return fail(fmt::format("Download server returned HTTP {}", response.status_line()));
    }
    std::optional<std::uint64_t> total = continuing ? object_length(response) : response.content_length();
    std::string validator = continuing ? resume->record.validator : response_validator(response).value_or("");

    // A link planted under the partial name must not send the download's bytes elsewhere.
    auto opened = platform::WritableFile::open(partial_path, offset);
    if (!opened) return fail(opened.error());
    platform::WritableFile file = std::move(*opened);
    // An announced body that cannot fit is refused before its first byte. A leftover partial
    // file was just emptied, so the space it held counts as free; kept bytes are already there
    // and need no more.
    if (total && *total >= offset) {
      if (auto space = platform::free_space_for(downloads)) {
        const std::uint64_t rest = *total - offset;
        VK_TRY_VOID(platform::require_free_space(*space, platform::space_for_files({&rest, 1}, space->block_size)));
      }
    }
    note_keepable(validator, total);

    bool resumed = continuing;
    std::optional<ChunkPipeline> pipeline;
    auto start_pipeline = [&](Sha256 state, std::uint64_t done) {
      pipeline.emplace(context.runtime.blocking, file, handle,
                       ChunkPipeline::Progress{context.events, handle.operation_id(), total}, percent, std::move(state),
                       done);
    };
    start_pipeline(std::move(digest), offset);
    ReconnectSchedule schedule(context.network.first_reconnect_wait);
    while (true) {
      const BodyEnd end = VK_TRY(receive(response, *pipeline));
      // Without a validator the rest cannot be asked for safely: a break stands as it is, and a
      // short body is judged below.
      if (!keepable) {
        if (!end.interruption) break;
        // A failure to write an earlier chunk happened first, so it is the one to report.
        VK_TRY_VOID(pipeline->flush());
        return fail(fmt::format("Download interrupted: {}", *end.interruption));
      }
      VK_TRY_VOID(pipeline->flush());
      std::string last_failure;
      if (end.interruption) {
        last_failure = fmt::format("Download interrupted: {}", *end.interruption);
      } else if (const std::uint64_t done = pipeline->downloaded(); total && done < *total) {
        // A connection that closed early without a break (a proxy, or a peer that went away
        // without closing its TLS session) is resumed the same way.
        last_failure = fmt::format("Incomplete download: {}/{} bytes", done, *total);
      } else {
        break;
      }
      while (true) {
        const auto wait = schedule.next();
        if (!wait) return fail(last_failure);
        const std::uint64_t at = pipeline->downloaded();
        report_reconnecting(at, total);
        if (!wait_unless_stopped(*wait, handle.cancelled())) return fail(std::string(kDownloadCancelled));
        auto next = client.get(url, handle.cancelled(), net::RangeRequest{at, validator});
        if (!next) {
          if (next.error().cancelled()) return fail(std::string(kDownloadCancelled));
          last_failure = fmt::format("Download interrupted: {}", next.error().message);
          continue;
        }
        VK_TRY_VOID(cancel_point(handle));
        if (continues_at(*next, at, total, validator)) {
          response = std::move(*next);
          resumed = true;
          report(at, total);
          break;
        }
        if (next->status() == 200) {
          // The whole object again: it changed, or the server ignores ranges. Start clean
          // within this call; the percent shown stays where it was until it is passed.
          VK_TRY_VOID(pipeline->drain());
          pipeline.reset();
          VK_TRY_VOID(file.clear());
          response = std::move(*next);
          total = response.content_length();
          validator = response_validator(response).value_or("");
          note_keepable(validator, total);
          resumed = false;
          start_pipeline(Sha256(), 0);
          break;
        }
        last_failure = fmt::format("Download server returned HTTP {}", next->status_line());
      }
    }
    VK_TRY_VOID(pipeline->drain());
    Received received{pipeline->downloaded(), total, pipeline->digest(), resumed};
    pipeline.reset();
    VK_TRY_VOID(cancel_point(handle));
    VK_TRY_VOID(file.close());

    if (total && received.downloaded != *total) {
      return fail(fmt::format("Incomplete download: {}/{} bytes", received.downloaded, *total));
    }
    return received;
  }

  /// Sends the GET (a range request when resuming); cancellation and transport failures as the
  /// command reports them.
  Result<net::HttpResponse> request(const std::optional<net::RangeRequest>& range) {
    auto response = client.get(url, handle.cancelled(), range);
    if (!response) {
      if (response.error().cancelled()) return fail(std::string(kDownloadCancelled));
      return fail(fmt::format("Download request failed: {}", response.error().message));
    }
    VK_TRY_VOID(cancel_point(handle));
    return std::move(*response);
  }

  /// Records that the partial file now receives bytes a later call can resume (or that it
  /// cannot, without a validator).
  void note_keepable(const std::string& validator, std::optional<std::uint64_t> total) {
    if (validator.empty()) {
      keepable.reset();
      kept->forget();
      return;
    }
    keepable = ResumeRecord{std::nullopt, total, validator, seconds_since_epoch()};
    // Without the note a killed launcher only loses the chance to resume.
    (void)kept->note_in_progress(*keepable);
  }

  void report(std::uint64_t done, std::optional<std::uint64_t> total) {
    (void)context.events.emit(kGameDownloadProgress,
                              game_download_progress(handle.operation_id(), done, total, current_percent(done, total)));
  }

  /// The page shows that the transfer is reconnecting until the next progress report.
  void report_reconnecting(std::uint64_t done, std::optional<std::uint64_t> total) {
    Json payload = game_download_progress(handle.operation_id(), done, total, current_percent(done, total));
    payload["reconnecting"] = true;
    (void)context.events.emit(kGameDownloadProgress, payload);
  }

  static std::optional<double> current_percent(std::uint64_t done, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return std::nullopt;
    return std::min(99.0, static_cast<double>(done) / static_cast<double>(*total) * 100.0);
  }

  /// The chunk loop: each wait for the body races the cancel signal. A buffer is handed over
  /// once it holds at least kChunkHandOver bytes (or the body ended): the body arrives in
  /// pieces of a TLS record or so, and handing each one over on its own costs more than the
  /// copy. A broken connection ends the loop with its error text, for a reconnection.
  Result<BodyEnd> receive(net::HttpResponse& response, ChunkPipeline& pipeline) {
    while (true) {
      auto buffer = VK_TRY(pipeline.acquire(handle.cancelled()));
      std::size_t size = 0;
      bool ended = false;
      std::optional<std::string> interruption;
      while (size < kChunkHandOver) {
        auto received = response.read_some(std::span(buffer).subspan(size), handle.cancelled());
        if (!received) {
          if (received.error().cancelled()) {
            pipeline.release(std::move(buffer));
            return fail(std::string(kDownloadCancelled));
          }
          interruption = received.error().message;
          break;
        }
        if (*received == 0) {
          ended = true;
          break;
        }
        size += *received;
      }
      // Bytes that arrived before a break are good: they are written before reconnecting.
      if (size > 0) {
        pipeline.submit(std::move(buffer), size);
      } else {
        pipeline.release(std::move(buffer));
      }
      if (interruption) return BodyEnd{std::move(interruption)};
      if (ended) return BodyEnd{};
    }
  }

  /// The failure exit's treatment of the partial file: a paused or failed download keeps its
  /// bytes for the next call when they can be resumed; a cancelled one discards them.
  void settle_partial_file() {
    if (!guard || !guard->armed()) return;
    const bool discard = handle.is_cancelled() && !handle.is_paused();
    if (!discard && keepable && kept) {
      ResumeRecord record = *keepable;
      std::error_code error;
      const auto size = std::filesystem::file_size(guard->path(), error);
      if (!error && size > 0 && (!record.total || size < *record.total)) {
        record.length = size;
        record.time = seconds_since_epoch();
        if (kept->keep(guard->path(), record)) {
          guard->disarm();
          return;
        }
      }
    }
    if (kept) kept->forget();
  }
};

Result<Json> download_game(const CommandArgs& args, CommandContext& context) {
  auto activity = VK_TRY(context.state.activity_gate.enter_shared());
  const Season season = VK_TRY(find_season(args.season()));
  const std::string expected_sha256 = args.string("expectedSha256");
  VK_TRY_VOID(parse_expected_sha256(expected_sha256));
  const auto client = VK_TRY(net::HttpClient::create(
      {.total_timeout = kRequestTimeout, .stall_timeout = kStallTimeout}, context.network));
  const auto url = VK_TRY(validate_download_url(args.string("url"), context.config.hosts.storage_host));
  auto handle = VK_TRY(context.state.download_control.begin(args.optional_string("operationId")));
  const auto& operation_id = handle.operation_id();

  if (!context.events.emit(kGameDownloadProgress, game_download_progress(operation_id, 0, std::nullopt, std::nullopt))) {
    return fail(std::string(kCouldNotReportStart));
  }

  std::optional<PartialDownloadGuard> guard;
  Download download{context, season, expected_sha256, client, url, handle, guard, {}, {}, {}};
  auto outcome = download.run();
  if (!outcome) {
    std::string error = std::move(outcome).error();
    download.settle_partial_file();
    if (guard && guard->armed() && !guard->clean_up()) error = std::string(kCouldNotRemovePartialDownload);
    return handle.finish<Json>(fail(std::move(error)));
  }

  (void)context.events.emit(kGameDownloadProgress, game_download_progress(operation_id, outcome->downloaded,
                                                                          outcome->content_length, 100.0));
  return platform::utf8_of(outcome->final_path);
}

}  // namespace

void register_download_commands(Registry& registry) {
  registry.add({"download_game", Runs::task,
                {{"season", ArgKind::season},
                 {"url", ArgKind::string},
                 {"expectedSha256", ArgKind::string},
                 {"operationId", ArgKind::optional_string}},
                Handler(download_game)});

  registry.add({"cancel_game_download", Runs::inline_call, {{"operationId", ArgKind::string}},
                Handler([](const CommandArgs& args, CommandContext& context) -> Result<Json> {
                  return context.state.download_control.cancel(args.string("operationId"));
                })});

  registry.add({"pause_game_download", Runs::inline_call, {{"operationId", ArgKind::string}},
                Handler([](const CommandArgs& args, CommandContext& context) -> Result<Json> {
                  return context.state.download_control.pause(args.string("operationId"));
                })});

  // What a paused or broken download of a season left for the next call: null, or the digest
  // it is for, the bytes kept and the archive's length (null when unknown).
  registry.add({"kept_game_download", Runs::task, {{"season", ArgKind::season}},
                Handler([](const CommandArgs& args, CommandContext& context) -> Result<Json> {
                  const Season season = VK_TRY(find_season(args.season()));
                  const auto data_dir = VK_TRY(context.app_data_dir());
                  auto partial = downloaded_archive(data_dir, season);
                  partial += kPartialSuffix;
                  const auto kept = kept_download_of(data_dir, season.number, partial);
                  if (!kept) return Json(nullptr);
                  Json answer = Json::object();
                  answer["sha256"] = kept->sha256;
                  answer["kept_bytes"] = kept->kept_bytes;
                  answer["total_bytes"] = kept->total_bytes ? Json(*kept->total_bytes) : Json(nullptr);
                  return answer;
                })});
}

}  // namespace vk
