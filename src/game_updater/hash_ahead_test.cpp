/*
 * Checks that HashAhead with 0, 1 or 4 threads answers exactly as direct hashing, when asked in
 * reverse of scheduled order, for a scheduled missing file (a failure, asked twice) and for one
 * never scheduled.
 */
#include "game_updater/hash_ahead.h"

#include <gtest/gtest.h>

#include "game_updater/targets.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

using testing::ScratchDir;
using testing::write_text;

// Whatever the threads did first, every answer is the one hashing the file right then gives,
// failures included.
TEST(HashAhead, AnswersExactlyAsHashingOneFileAtATime) {
  ScratchDir dir;
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i)));
    // Sizes follow i * 7919 modulo 65536, e.g. i = 9 gives 71271 - 65536 = 5735 bytes, so size
    // order differs from path order.
    write_text(paths.back(), std::string(static_cast<std::size_t>(i * 7919 % 65536), static_cast<char>('a' + i % 26)));
  }
  for (unsigned threads : {0u, 1u, 4u}) {
    HashAhead hashes(threads);
    for (const auto& path : paths) hashes.schedule(path, std::filesystem::file_size(path));
    hashes.schedule(dir / "missing", 10);
    hashes.start();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
      EXPECT_EQ(hashes.hash(*it), hash_file_without_links(*it)) << it->string();
    }
    EXPECT_EQ(hashes.hash(dir / "missing"), hash_file_without_links(dir / "missing"));
    EXPECT_FALSE(hashes.hash(dir / "missing"));
    EXPECT_EQ(hashes.hash(dir / "unscheduled"), hash_file_without_links(dir / "unscheduled"));
  }
}

}  // namespace
}  // namespace vk
