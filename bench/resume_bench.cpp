// A 1 GiB season download whose connection breaks three times (after each quarter of the
// archive) against the same download uninterrupted, in the same run and from the same server:
// how much more is sent, and how much longer it takes, when download_game resumes each break
// with a range request. The server honours Range and If-Range like object storage and counts
// the body bytes it sends; it runs in a process of its own.
//
// The reconnection waits (1 s, 2 s, 4 s for three breaks) are shortened to 0 ms here so that the
// figure is the cost of the mechanism; a player's download adds those 7 seconds.
//
// usage: resume_bench [work folder] [rounds] [MiB]
#include <fmt/format.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "bench_support.h"
#include "bench_timing.h"
#include "server_process.h"
#include "config/config.h"
#include "base/sha256.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"

namespace fs = std::filesystem;

namespace {

/// Shared between this process and the server's: how many answers still break, after how many
/// body bytes, and what was sent.
struct Counters {
  std::atomic<int> breaks_left{0};
  std::atomic<std::uint64_t> break_after{0};
  std::atomic<std::uint64_t> sent{0};
  std::atomic<int> requests{0};
};

void serve(vk::testing::TlsConnection& c, const std::string& body, Counters& counters) {
  std::uint64_t from = 0;
  for (const auto& line : c.header_lines()) {
    if (line.starts_with("Range: bytes=")) from = std::strtoull(line.c_str() + 13, nullptr, 10);
  }
  counters.requests.fetch_add(1);
  std::vector<std::string> head = {fmt::format("Content-Length: {}", body.size() - from), "ETag: \"bench\"",
                                   "Accept-Ranges: bytes"};
  if (from > 0) head.push_back(fmt::format("Content-Range: bytes {}-{}/{}", from, body.size() - 1, body.size()));
  c.send_head(from > 0 ? 206 : 200, from > 0 ? "Partial Content" : "OK", head);
  std::uint64_t length = body.size() - from;
  const bool breaking = counters.breaks_left.fetch_sub(1) > 0;
  if (breaking) length = std::min<std::uint64_t>(length, counters.break_after.load());
  constexpr std::uint64_t kPiece = 1 << 20;
  for (std::uint64_t at = 0; at < length; at += kPiece) {
    const std::uint64_t n = std::min(kPiece, length - at);
    if (!c.send(std::string_view(body).substr(from + at, n))) return;
    counters.sent.fetch_add(n);
  }
  if (breaking) {
    // The client reads what was sent before the connection breaks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "varkhold-bench-resume";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::size_t size = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024) << 20;
  fs::create_directories(work);
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);

  void* shared = ::mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap");
  auto* counters = new (shared) Counters();

  const std::string body = vk::bench::incompressible_bytes(size);
  vk::Sha256 digest;
  digest.update(body);
  const std::string sha256 = digest.finish();

  const std::string host = vk::compiled_config().hosts.storage_host;
  const auto certificates = vk::testing::TestCertificates::make(host);
  const vk::bench::ServerProcess server(certificates, host,
                                       [&body, counters](vk::testing::TlsConnection& c) { serve(c, body, *counters); });
  const fs::path ca = work / "ca.pem";
  vk::testing::write_text(ca, certificates.ca_pem);
  const std::string url = fmt::format("https://{}/varkhold-downloads/s2.zip", host);

  vk::testing::TestContext t{work / "data" / "com.varkhold.launcher"};
  t.context.network = {{server.connect_to()}, ca, std::chrono::milliseconds(0)};
  auto download = [&] {
    auto result =
        t.call("download_game", {{"season", 2}, {"url", url}, {"expectedSha256", sha256}, {"operationId", nullptr}});
    if (!result) throw std::runtime_error(result.error());
  };

  std::uint64_t sent_whole = 0, sent_interrupted = 0;
  int requests_interrupted = 0;
  vk::bench::compare(
      fmt::format("download {} MiB over loopback HTTPS, uninterrupted and broken three times", size >> 20),
      {
          {"download_game, uninterrupted",
           [&] {
             counters->breaks_left = 0;
             counters->sent = 0;
           },
           [&] {
             download();
             sent_whole = counters->sent.load();
           }},
          {"download_game, three breaks",
           [&] {
             counters->breaks_left = 3;
             counters->break_after = size / 4;
             counters->sent = 0;
             counters->requests = 0;
           },
           [&] {
             download();
             sent_interrupted = counters->sent.load();
             requests_interrupted = counters->requests.load();
           }},
      },
      rounds, static_cast<double>(size));
  fmt::print("bytes sent: uninterrupted {}, three breaks {} in {} requests; ratio {:.4f}\n", sent_whole,
             sent_interrupted, requests_interrupted,
             static_cast<double>(sent_interrupted) / static_cast<double>(sent_whole));
  fs::remove_all(work / "data");
  return 0;
}
