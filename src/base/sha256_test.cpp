/*
 * Checks the hasher against known digests, fed whole and in pieces, so incremental updates must
 * give the same digest.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(Sha256, KnownDigests) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Sha256 whole;
    whole.update(c.input);
    EXPECT_EQ(whole.finish(), c.digest);
    // The same bytes in uneven pieces.
    Sha256 pieces;
    // Piece sizes grow 1, 4, 13, 40 and so on; substr clips the last piece at the end, and the
    // empty input gets no update.
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 + 1) {
      pieces.update(std::string_view(c.input).substr(at, step));
    }
    EXPECT_EQ(pieces.finish(), c.digest);
  }
}

}  // namespace
}  // namespace vk
