// Download and verification of a 64 MiB launcher installer over loopback HTTPS into memory,
// against curl writing it to a file followed by minisign's own verification of that file.
// Usage: launcher_update_bench <scratch folder> [runs]
#include <fmt/format.h>

#include <cstdio>
#include <random>

#include "bench_support.h"
#include "launcher_updater/minisign_tool.h"
#include "launcher_updater/release_channel.h"
#include "config/config.h"
#include "testing/scratch_dir.h"
#include "testing/tls_test_server.h"

namespace fs = std::filesystem;
using namespace vk;

// Times the launcher's in-process download and signature check against curl saving the file and
// minisign checking it, both from the same local TLS server; a scratch folder argument is
// required.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: launcher_update_bench <scratch folder> [runs]\n");
    return 2;
  }
  const fs::path scratch = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  fs::create_directories(scratch);

  std::string installer(64u << 20, '\0');
  std::mt19937_64 random(7);
  // The fixed seed gives the same bytes on every run; each byte is the low 8 bits of one 64-bit
  // draw.
  for (auto& c : installer) c = static_cast<char>(random());
  const auto installer_path = scratch / "installer";
  // The installer is written to disk because minisign signs a file, and the curl side checks
  // against that signature.
  testing::write_text(installer_path, installer);
  const auto key = testing::make_minisign_key_pair(scratch, "bench");
  // The trusted comment is built for version 1.1.0, the same version the update record below
  // names.
  const std::string comment = expected_trusted_comment("1.1.0");
  const std::string signature = testing::minisign_sign(key, installer_path, comment);

  const std::string host = compiled_config().hosts.storage_host;
  const auto certificates = testing::TestCertificates::make(host);
  testing::write_text(scratch / "ca.pem", certificates.ca_pem);
  // Every request gets the whole installer, whatever its path.
  testing::TlsTestServer server(certificates, [&](testing::TlsConnection& c) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", installer.size())});
    c.send(installer);
  });

  Json section = {{"endpoints", {fmt::format("https://{}/latest.json", host)}},
                  {"pubkey", testing::base64_of_file(key.public_key)},
                  {"requireSignedVersion", true}};
  // connect_to sends the storage host's name to the local server, whose certificate the written CA
  // file lets the client accept.
  const NetworkOverrides network{{server.connect_to(host)}, scratch / "ca.pem"};
  auto channel = ReleaseChannel::create(section, std::chrono::seconds(30), network);
  if (!channel) {
    std::fprintf(stderr, "%s\n", channel.error().c_str());
    return 1;
  }
  const UpdateRecord update{"1.1.0", std::nullopt, fmt::format("https://{}/installer", host), signature, 1800};

  const double ours = bench::median_seconds(runs, [&] {
    std::uint64_t chunks = 0;
    auto bytes = channel->download(update, [&](std::uint64_t, std::optional<std::uint64_t>) { ++chunks; });
    // A failed download or a size other than 64 MiB aborts, so a broken path cannot pass as a fast
    // one.
    if (!bytes || bytes->size() != installer.size()) std::abort();
  });
  // curl writes to the file named fetched, and minisign checks that copy against the signature
  // file named after the original installer.
  const std::string tool = fmt::format(
      "curl -s --connect-to '{}' --cacert '{}' -o '{}' https://{}/installer && "
      "minisign -q -V -m '{}' -x '{}.minisig' -p '{}'",
      server.connect_to(host), (scratch / "ca.pem").string(), (scratch / "fetched").string(), host,
      (scratch / "fetched").string(), installer_path.string(), key.public_key.string());
  const double standard = bench::median_seconds(runs, [&] {
    // minisign reads the signature beside the signed file, named after it.
    if (std::system(tool.c_str()) != 0) std::abort();
  });
  // A ratio below 1 means the in-process path was faster.
  std::printf("launcher installer, 64 MiB download + verify: ours %.3f s, curl + minisign %.3f s, ratio %.2f\n",
              ours, standard, ours / standard);
  return 0;
}
