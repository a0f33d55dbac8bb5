// Decoding and validation of a manifest with 100000 entries (99968 files, 32 removed): time
// and the process's peak memory. Usage: manifest_validation_bench [runs].
#include <fmt/format.h>
#include <sys/resource.h>

#include <cstdio>

#include "bench_support.h"
#include "game_updater/manifest.h"
#include "lib/config.h"

using namespace vk;

namespace {

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string manifest_text() {
  const std::string hash(64, 'a');
  const std::string url = "https://" + compiled_config().hosts.storage_host + "/varkhold-downloads/objects/" + hash;
  Json m = Json::object();
  m["schemaVersion"] = 1;
  m["season"] = 3;
  m["platform"] = kSeasonPlatformWord;
  m["revision"] = "4.0.1";
  m["requiresNewGame"] = false;
  m["identities"] = Json::array({Json{{"path", "Varkhold.exe"}, {"bytes", 1}, {"sha256", hash}}});
  Json files = Json::array();
  for (int i = 0; i < 99968; ++i) {
    files.push_back(Json{{"path", fmt::format("game/Kapitel {}/Szene_{}.rpyc", i / 1000, i)},
                         {"bytes", 4096},
                         {"sha256", hash},
                         {"url", url},
                         {"mode", 420}});
  }
  m["files"] = std::move(files);
  Json removed = Json::array();
  for (int i = 0; i < 32; ++i) removed.push_back(Json{{"path", fmt::format("game/old/{}.rpyc", i)}, {"bytes", 1}, {"sha256", hash}});
  m["removedFiles"] = std::move(removed);
  return m.dump();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string text = manifest_text();
  const long before = peak_kib();
  const Season season = *find_season(3);
  const std::string& host = compiled_config().hosts.storage_host;

  GameUpdateManifest manifest;
  const double decode = bench::median_seconds(runs, [&] {
    auto decoded = decode_manifest(Json::parse(text));
    if (!decoded) std::abort();
    manifest = std::move(*decoded);
  });
  const double validate = bench::median_seconds(runs, [&] {
    if (!validate_manifest(manifest, season, host)) std::abort();
  });
  std::printf("manifest: 100000 entries, %.1f MiB of JSON, median of %d runs\n", static_cast<double>(text.size()) / (1 << 20), runs);
  std::printf("parse + strict decoding   %.3f s\n", decode);
  std::printf("validate_manifest         %.3f s\n", validate);
  std::printf("peak memory               %.1f MiB (%.1f MiB before decoding)\n", static_cast<double>(peak_kib()) / 1024,
              static_cast<double>(before) / 1024);
  return 0;
}
