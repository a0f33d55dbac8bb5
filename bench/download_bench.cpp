// Download of a 1 GiB archive over loopback HTTPS (a local TLS server, reached as the storage
// host through the connect-to override) against `curl -o file` (the transfer floor) and
// `curl | openssl dgst -sha256` (receive and hash) and `curl | tee file | openssl dgst -sha256`
// (receive, keep and hash: all that download_game does), all from the same server.
// The server runs in a process of its own, so the CPU time printed for download_game is the
// download's alone, as the curl pipeline's is its own.
//
// usage: download_bench [work folder] [rounds] [MiB]
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench_support.h"
#include "bench_timing.h"
#include "server_process.h"
#include "config/config.h"
#include "base/sha256.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "varkhold-bench-download";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::size_t size = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024) << 20;
  fs::create_directories(work);
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);

  const std::string body = vk::bench::incompressible_bytes(size);
  vk::Sha256 digest;
  digest.update(body);
  const std::string sha256 = digest.finish();

  const std::string host = vk::compiled_config().hosts.storage_host;
  const auto certificates = vk::testing::TestCertificates::make(host);
  const vk::bench::ServerProcess server(certificates, host, [&body](vk::testing::TlsConnection& c) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
    c.send(body);
  });
  const fs::path ca = work / "ca.pem";
  vk::testing::write_text(ca, certificates.ca_pem);
  const std::string url = fmt::format("https://{}/varkhold-downloads/s2.zip", host);

  vk::testing::TestContext t{work / "data" / "com.varkhold.launcher"};
  t.context.network = {{server.connect_to()}, ca};
  const fs::path curl_file = work / "curl.zip";
  const std::string curl = fmt::format("curl -sS --fail --cacert {} --connect-to {} ", vk::bench::quoted(ca),
                                       vk::bench::quoted(server.connect_to()));

  vk::bench::compare(
      fmt::format("download {} MiB over loopback HTTPS", size >> 20),
      {
          {"download_game",
           {},
           [&] {
             auto result = t.call("download_game",
                                  {{"season", 2}, {"url", url}, {"expectedSha256", sha256}, {"operationId", nullptr}});
             if (!result) throw std::runtime_error(result.error());
           }},
          {"curl -o file", [&] { fs::remove(curl_file); },
           [&] { vk::bench::shell(curl + "-o " + vk::bench::quoted(curl_file) + " " + vk::bench::quoted(url)); }},
          {"curl | openssl dgst -sha256", {},
           [&] { vk::bench::shell(curl + vk::bench::quoted(url) + " | openssl dgst -sha256 >/dev/null"); }},
          {"curl | tee file | openssl dgst -sha256", [&] { fs::remove(curl_file); },
           [&] {
             vk::bench::shell(curl + vk::bench::quoted(url) + " | tee " + vk::bench::quoted(curl_file) +
                              " | openssl dgst -sha256 >/dev/null");
           }},
      },
      rounds, static_cast<double>(size));
  fs::remove(curl_file);
  fs::remove_all(work / "data");
  return 0;
}
