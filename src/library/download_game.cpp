// download_game and cancel_game_download: a season archive is streamed over HTTPS into
// "<archive>.part" in the downloads folder while it is hashed, and renamed to its final name
// only when its length and digest matched and nobody cancelled it meanwhile.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app_state/app_state.h"
#include "commands/command_table.h"
#include "net/download_url.h"
#include "seasons/downloads_folder.h"
#include "seasons/partial_download.h"
#include "commands/registry.h"
#include "seasons/seasons.h"
#include "base/sha256.h"
#include "net/http.h"
#include "platform/file_descriptor.h"
#include "platform/free_space.h"
#include "platform/fs.h"

namespace vk {

namespace {

constexpr std::string_view kPartialSuffix = ".part";
constexpr std::chrono::seconds kRequestTimeout{1800};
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

  ChunkPipeline(WorkerPool& pool, int fd, const DownloadHandle& handle, Progress progress)
      : m_fd(fd), m_handle(handle), m_progress(progress) {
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

  /// After a successful drain(): the bytes written and their digest.
  std::uint64_t downloaded() const { return m_downloaded; }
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
      }
      if (auto done = handle_chunk(chunk); !done) {
        std::lock_guard lock(m_mutex);
        m_failure = done.error();
        break;
      }
      std::lock_guard lock(m_mutex);
      m_free.push_back(std::move(chunk.buffer));
      m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_worker_done = true;
    m_changed.notify_all();
  }

  Result<void> handle_chunk(const Chunk& chunk) {
    VK_TRY_VOID(cancel_point(m_handle));
    const std::byte* data = chunk.buffer.data();
    std::size_t left = chunk.size;
    while (left > 0) {
      const ssize_t n = ::write(m_fd, data, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(fmt::format("Could not write file: {}", platform::os_error_text(errno)));
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    VK_TRY_VOID(cancel_point(m_handle));
    m_digest.update(std::span(chunk.buffer.data(), chunk.size));
    m_downloaded += chunk.size;
    if (auto percent = m_percent.next(m_downloaded, m_progress.content_length)) {
      (void)m_progress.events.emit(
          kGameDownloadProgress,
          game_download_progress(m_progress.operation_id, m_downloaded, m_progress.content_length, *percent));
    }
    return {};
  }

  const int m_fd;
  const DownloadHandle& m_handle;
  Progress m_progress;

  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  std::deque<Chunk> m_queued;
  std::vector<std::vector<std::byte>> m_free;
  std::optional<std::string> m_failure;
  bool m_closed = false;
  bool m_abandoned = false;
  bool m_worker_done = false;

  // Owned by the worker until it is done.
  Sha256 m_digest;
  std::uint64_t m_downloaded = 0;
  PercentReporter m_percent;
};

struct Download {
  CommandContext& context;
  const Season& season;
  const std::string& expected_sha256;
  const net::HttpClient& client;
  const net::Url& url;
  DownloadHandle& handle;
  std::optional<PartialDownloadGuard>& guard;

  struct Outcome {
    std::filesystem::path final_path;
    std::uint64_t downloaded;
    std::optional<std::uint64_t> content_length;
  };

  /// The download from the downloads folder to the published archive. Either the archive is
  /// published, or the downloads folder holds what it held before (the caller's failure exit
  /// removes the partial file through `guard`).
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

    auto response = client.get(url, handle.cancelled());
    if (!response) {
      if (response.error().cancelled()) return fail(std::string(kDownloadCancelled));
      return fail(fmt::format("Download request failed: {}", response.error().message));
    }
    VK_TRY_VOID(cancel_point(handle));
    if (response->status() < 200 || response->status() > 299) {
      return fail(fmt::format("Download server returned HTTP {}", response->status_line()));
    }
    const auto content_length = response->content_length();

    guard.emplace(partial_path, true);
    // A link planted under the partial name must not send the download's bytes elsewhere.
    platform::FileDescriptor file(
        ::open(partial_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file.valid()) return fail(platform::os_error_text(errno));
    // An announced body that cannot fit is refused before its first byte. A leftover partial
    // file was just emptied, so the space it held counts as free.
    if (content_length) {
      if (auto space = platform::free_space_for(downloads)) {
        const std::uint64_t body = *content_length;
        VK_TRY_VOID(platform::require_free_space(*space, platform::space_for_files({&body, 1}, space->block_size)));
      }
    }

    std::uint64_t downloaded = 0;
    std::string digest;
    {
      ChunkPipeline pipeline(context.runtime.blocking, file.get(), handle,
                             {context.events, handle.operation_id(), content_length});
      VK_TRY_VOID(receive(*response, pipeline));
      VK_TRY_VOID(pipeline.drain());
      downloaded = pipeline.downloaded();
      digest = pipeline.digest();
    }
    VK_TRY_VOID(cancel_point(handle));
    VK_TRY_VOID(file.close());

    if (content_length && downloaded != *content_length) {
      return fail(fmt::format("Incomplete download: {}/{} bytes", downloaded, *content_length));
    }
    if (!sha256_matches(digest, expected_sha256)) return fail(std::string(kDigestMismatch));

    VK_TRY_VOID(handle.complete([&]() -> Result<void> {
      if (::rename(partial_path.c_str(), final_path.c_str()) != 0) {
        return fail(fmt::format("Could not publish download: {}", platform::os_error_text(errno)));
      }
      guard->disarm();
      return {};
    }));
    return Outcome{final_path, downloaded, content_length};
  }

  /// The chunk loop: each wait for the body races the cancel signal. A buffer is handed over
  /// once it holds at least kChunkHandOver bytes (or the body ended): the body arrives in
  /// pieces of a TLS record or so, and handing each one over on its own costs more than the
  /// copy.
  Result<void> receive(net::HttpResponse& response, ChunkPipeline& pipeline) {
    while (true) {
      auto buffer = VK_TRY(pipeline.acquire(handle.cancelled()));
      std::size_t size = 0;
      bool ended = false;
      while (size < kChunkHandOver) {
        auto received = response.read_some(std::span(buffer).subspan(size), handle.cancelled());
        if (!received) {
          pipeline.release(std::move(buffer));
          if (received.error().cancelled()) return fail(std::string(kDownloadCancelled));
          // A failure to write an earlier chunk happened first, so it is the one to report.
          VK_TRY_VOID(pipeline.drain());
          return fail(fmt::format("Download interrupted: {}", received.error().message));
        }
        if (*received == 0) {
          ended = true;
          break;
        }
        size += *received;
      }
      if (size > 0) {
        pipeline.submit(std::move(buffer), size);
      } else {
        pipeline.release(std::move(buffer));
      }
      if (ended) return {};
    }
  }
};

Result<Json> download_game(const CommandArgs& args, CommandContext& context) {
  auto activity = VK_TRY(context.state.activity_gate.enter_shared());
  const Season season = VK_TRY(find_season(args.season()));
  const std::string expected_sha256 = args.string("expectedSha256");
  VK_TRY_VOID(parse_expected_sha256(expected_sha256));
  const auto client = VK_TRY(net::HttpClient::create({.total_timeout = kRequestTimeout}, context.network));
  const auto url = VK_TRY(validate_download_url(args.string("url"), context.config.hosts.storage_host));
  auto handle = VK_TRY(context.state.download_control.begin(args.optional_string("operationId")));
  const auto& operation_id = handle.operation_id();

  if (!context.events.emit(kGameDownloadProgress, game_download_progress(operation_id, 0, std::nullopt, std::nullopt))) {
    return fail(std::string(kCouldNotReportStart));
  }

  std::optional<PartialDownloadGuard> guard;
  auto outcome = Download{context, season, expected_sha256, client, url, handle, guard}.run();
  if (!outcome) {
    std::string error = std::move(outcome).error();
    if (guard && guard->armed() && !guard->clean_up()) error = std::string(kCouldNotRemovePartialDownload);
    return handle.finish<Json>(fail(std::move(error)));
  }

  (void)context.events.emit(kGameDownloadProgress, game_download_progress(operation_id, outcome->downloaded,
                                                                          outcome->content_length, 100.0));
  return outcome->final_path.string();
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
}

}  // namespace vk
