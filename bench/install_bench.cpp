// Installation of a season archive of about 1.2 GiB and 3000 files (large stored blobs,
// mid-size incompressible deflated files, many small deflated text files) against
// `openssl dgst -sha256 archive && bsdtar -xf archive`.
//
// usage: install_bench [work folder] [rounds]
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench_support.h"
#include "bench_timing.h"
#include "seasons/downloads_folder.h"
#include "seasons/file_digest.h"
#include "testing/test_context.h"
#include "testing/zip_writer.h"

namespace fs = std::filesystem;
using vk::testing::ZipTestEntry;

namespace {

// Builds text that looks like a game script and that deflate can shrink, because words repeat.
// Each step of the generator picks a word, and about one separator in nine becomes a newline with
// an indent. The same size and seed always give the same text, so rebuilt archives match.
std::string script_text(std::size_t size, std::uint64_t seed) {
  static const char* words[] = {"label", "scene", "show", "hide", "jump", "menu", "Varkhold", "the", "night",
                                "\"I never said that.\"", "with", "dissolve", "$ affection += 1", "return"};
  std::string text;
  std::uint64_t x = seed * 2654435761u + 7;
  while (text.size() < size) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // The word and the separator are drawn from the high bits of the state.
    text += words[(x >> 33) % std::size(words)];
    text += ((x >> 20) % 9 == 0) ? "\n    " : " ";
  }
  // The loop overshoots by up to one word plus a separator; this cuts the text to exactly size,
  // possibly mid-word.
  text.resize(size);
  return text;
}

/// The archive and its uncompressed size; built once and kept in the work folder.
std::uint64_t make_archive(const fs::path& path) {
  std::vector<ZipTestEntry> entries;
  entries.push_back(ZipTestEntry::file("Varkhold_Season_2.exe", vk::bench::incompressible_bytes(3 << 20, 0), 0100755));
  for (std::uint64_t i = 0; i < 6; ++i) {
    auto blob = ZipTestEntry::file(fmt::format("game/archive{}.rpa", i), vk::bench::incompressible_bytes(120 << 20, 100 + i));
    // Stored rather than deflated: six 120 MiB blobs, 720 MiB in all.
    blob.deflate = false;
    entries.push_back(std::move(blob));
  }
  // These 300 images of 1 MiB are deflated but cannot shrink, so they exercise deflate on
  // incompressible data.
  for (std::uint64_t i = 0; i < 300; ++i) {
    entries.push_back(ZipTestEntry::file(fmt::format("game/images/cg{:03}.webp", i), vk::bench::incompressible_bytes(1 << 20, 1000 + i)));
  }
  // i % 40 picks one of 40 folders and i % 50 the size: i = 123 gives game/tl/03/script0123.rpy of
  // 40000 + 23 * 1000 = 63000 bytes.
  for (std::uint64_t i = 0; i < 2700; ++i) {
    entries.push_back(ZipTestEntry::file(fmt::format("game/tl/{:02}/script{:04}.rpy", i % 40, i),
                                         script_text(40'000 + (i % 50) * 1000, i)));
  }
  // The total is the uncompressed size of all 3007 entries, counted even when the archive already
  // exists, and is the figure throughput is reported against.
  std::uint64_t total = 0;
  for (const auto& e : entries) total += e.data.size();
  // An existing file is reused whatever it holds; deleting it forces a rebuild.
  if (!fs::exists(path)) {
    fmt::print("building {} ({} files, {:.2f} GiB)...\n", path.string(), entries.size(),
               static_cast<double>(total) / (1 << 30));
    vk::testing::write_zip(path, entries);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "varkhold-bench-install";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  fs::create_directories(work);
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  vk::testing::TestContext t{work / "data" / "com.varkhold.launcher"};
  const auto season = *vk::find_season(2);
  // The archive is placed where the downloads folder expects season 2's, so install_game finds it
  // without a download.
  const fs::path archive = vk::downloaded_archive(work / "data" / "com.varkhold.launcher", season);
  fs::create_directories(archive.parent_path());
  const std::uint64_t total = make_archive(archive);
  // Hashing once here, outside the timed runs, gives install_game the digest it must check
  // against.
  const std::string sha256 = *vk::sha256_file(archive);
  const fs::path ours = work / "ours";
  const fs::path theirs = work / "theirs";

  vk::bench::compare(
      fmt::format("install {:.2f} GiB archive", static_cast<double>(total) / (1 << 30)),
      {
          {"install_game",
           [&] { fs::remove_all(ours); },
           [&] {
             // A failed install throws out of the timed run and stops the benchmark.
             auto result = t.call("install_game", {{"installationRoot", ours.string()},
                                                   {"season", 2},
                                                   {"expectedSha256", sha256},
                                                   {"operationId", nullptr}});
             if (!result) throw std::runtime_error(result.error());
           }},
          {"openssl dgst -sha256 && bsdtar -xf",
           [&] {
             fs::remove_all(theirs);
             // Recreated empty each round because bsdtar -C needs the folder to exist.
             fs::create_directories(theirs);
           },
           [&] {
             // The other side reads the archive twice, once to hash and once to extract; && skips
             // extraction if hashing fails.
             vk::bench::shell(fmt::format("openssl dgst -sha256 {} >/dev/null && bsdtar -xf {} -C {}",
                                          vk::bench::quoted(archive), vk::bench::quoted(archive),
                                          vk::bench::quoted(theirs)));
           }},
      },
      rounds, static_cast<double>(total));
  // Only the outputs go; the archive stays under the work folder for the next run.
  fs::remove_all(ours);
  fs::remove_all(theirs);
  return 0;
}
