// Full-hashing plan of a season of about 1.2 GiB in 3000 files (a few large archives and many
// small files, as a visual novel ships), against OpenSSL's digest over the same tree on two
// processes. Usage: update_plan_bench <scratch folder> [runs]. The tree is made once and reused.
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "bench_support.h"
#include "game_updater/inspection.h"
#include "config/config.h"
#include "seasons/file_digest.h"

namespace fs = std::filesystem;
using namespace vk;

namespace {

constexpr int kFiles = 3000;

/// Sizes: four 128 MiB archives, then small files (32 KiB to 480 KiB), about 1.2 GiB in all.
std::uint64_t size_of(int index) {
  constexpr std::uint64_t kKiB = 1024;
  if (index < 4) return 128 * kKiB * kKiB;
  return 32 * kKiB + static_cast<std::uint64_t>(index % 8) * 64 * kKiB;
}

fs::path path_of(const fs::path& season, int index) {
  return season / "game" / fmt::format("d{}", index % 30) / fmt::format("f{}.rpa", index);
}

void make_tree(const fs::path& season) {
  if (fs::exists(season / "done")) return;
  std::mt19937_64 random(42);
  std::vector<char> block(1 << 20);
  for (int i = 0; i < kFiles; ++i) {
    const fs::path path = path_of(season, i);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t left = size_of(i); left > 0;) {
      for (auto& c : block) c = static_cast<char>(random());
      const auto n = std::min<std::uint64_t>(left, block.size());
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  std::ofstream(season / "Varkhold.exe") << "exe";
  std::ofstream(season / "done") << "";
}

GameUpdateManifest manifest_for(const fs::path& season) {
  GameUpdateManifest m;
  m.schema_version = 1;
  m.season = 3;
  m.platform = std::string(kSeasonPlatformWord);
  m.revision = "bench";
  m.identities.push_back({"Varkhold.exe", 3, *sha256_file(season / "Varkhold.exe")});
  for (int i = 0; i < kFiles; ++i) {
    const fs::path path = path_of(season, i);
    m.files.push_back({fs::relative(path, season).string(), size_of(i), *sha256_file(path),
                       "https://" + compiled_config().hosts.storage_host + "/varkhold-downloads/x", std::nullopt});
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch folder> [runs]\n", argv[0]);
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path season = root / "Season 3";
  make_tree(season);
  const GameUpdateManifest manifest = manifest_for(season);
  const Season entry = *find_season(3);

  const std::string tool = fmt::format(
      "cd '{}' && find game -type f -print0 | xargs -0 -P2 openssl dgst -sha256 > /dev/null", season.string());
  // Warm the page cache for both sides alike.
  if (std::system(tool.c_str()) != 0) return 1;

  const double plan = bench::median_seconds(runs, [&] {
    auto p = plan_update(root.string(), entry, manifest, Hashing::full, compiled_config().hosts.storage_host);
    if (!p || p->changed_files != 0) std::abort();
  });
  const double inspect = bench::median_seconds(runs, [&] {
    auto p = plan_update(root.string(), entry, manifest, Hashing::small_files, compiled_config().hosts.storage_host);
    if (!p) std::abort();
  });
  const double reference = bench::median_seconds(runs, [&] {
    if (std::system(tool.c_str()) != 0) std::abort();
  });
  std::printf("files %d, median of %d runs\n", kFiles, runs);
  std::printf("plan (full hashing)       %.3f s\n", plan);
  std::printf("inspection                %.3f s\n", inspect);
  std::printf("find | xargs -P2 openssl  %.3f s\n", reference);
  std::printf("ratio plan / openssl      %.2f\n", plan / reference);
  return 0;
}
