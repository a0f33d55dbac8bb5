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
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "bench_timing.h"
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

class ServerProcess {
 public:
  ServerProcess(const vk::testing::TestCertificates& certificates, const std::string& body, const std::string& host,
                Counters& counters) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      vk::testing::TlsTestServer server(certificates, [&](vk::testing::TlsConnection& c) { serve(c, body, counters); });
      const std::string line = server.connect_to(host) + "\n";
      (void)!::write(ready[1], line.data(), line.size());
      ::close(ready[1]);
      while (true) ::pause();
    }
    ::close(ready[1]);
    char buffer[256];
    std::string line;
    for (ssize_t n; (n = ::read(ready[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
    ::close(ready[0]);
    if (line.empty() || line.back() != '\n') throw std::runtime_error("the server process did not start");
    line.pop_back();
    m_connect_to = line;
  }
  ~ServerProcess() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  const std::string& connect_to() const { return m_connect_to; }

 private:
  pid_t m_pid = -1;
  std::string m_connect_to;
};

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

  std::string body(size, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&body[i], &x, 8);
  }
  vk::Sha256 digest;
  digest.update(body);
  const std::string sha256 = digest.finish();

  const std::string host = vk::compiled_config().hosts.storage_host;
  const auto certificates = vk::testing::TestCertificates::make(host);
  const ServerProcess server(certificates, body, host, *counters);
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
