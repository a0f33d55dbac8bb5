/*
 * Checks the path rules from safe_paths.h against a table of paths. Each path is paired either
 * with acceptance or with the exact failure text check_relative_path must return, so the table
 * also fixes which of the two refusal messages each path gets. Two smaller tests cover the macOS
 * bundle layout of the sealed cache and how path_components splits a path.
 */
#include "game_updater/safe_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

// An empty expectation marks a path that must be accepted; the loop below tests it for emptiness
// instead of comparing texts.
constexpr std::string_view kOk = "";
constexpr std::string_view kUnsafe = "Game update blocked: unsafe file path";
constexpr std::string_view kProtected = "Game update blocked: protected or unsafe file path";

TEST(CheckRelativePath, SortsPathsIntoAcceptedUnsafeAndProtected) {
  // This path is exactly at the limit: the 5 bytes of "game/" plus 1019 letters make 1024. So
  // "longest + b" below is one byte over and must be refused as unsafe.
  const std::string longest = "game/" + std::string(1019, 'a');
  struct Case {
    std::string path;
    std::string_view expected;
  };
  // Names that only begin like a protected word (saves.txt, token.txt, cache.txt, com10.txt) are
  // accepted. The same words as a whole component, or with a key-like extension, are protected.
  // The bundle cache files are accepted only with the exact case-sensitive layout and no extra
  // leading component.
  const Case cases[] = {
      {"game/script.rpy", kOk},
      {"game/images/bg lake.png", kOk},
      {"renpy/common/00start.rpy", kOk},
      {"Varkhold.exe", kOk},
      {"game/saves.txt", kOk},
      {"game/token.txt", kOk},
      {"game/cache.txt", kOk},
      {"game/com10.txt", kOk},
      {"game/console.rpy", kOk},
      {"spiel/Übersicht.rpy", kOk},
      {longest, kOk},
      {longest + "b", kUnsafe},
      {"/game/x.rpy", kUnsafe},
      {"game\\x.rpy", kUnsafe},
      {"C:game/x", kUnsafe},
      {"../x", kUnsafe},
      {"game/../x", kUnsafe},
      {"game//x", kUnsafe},
      {"game/./x", kUnsafe},
      {"./game/x", kUnsafe},
      {"game/", kUnsafe},
      {"", kUnsafe},
      {"/", kUnsafe},
      {"game/a\tb", kUnsafe},
      {"game/a\x7f", kUnsafe},
      {"game/a\u0085b", kUnsafe},
      {"game/\xff.rpy", kUnsafe},
      // ".." is refused as unsafe even when an earlier component is protected.
      {"saves/../x", kUnsafe},
      {"game/saves/1-1-LT1.save", kProtected},
      {"game/saves", kProtected},
      {"Saves/x", kProtected},
      {"game/persistent", kProtected},
      {"game/tokens.json", kProtected},
      {"game/credentials.txt", kProtected},
      {"game/secret.KEY", kProtected},
      {"game/.env", kProtected},
      {"game/x.env", kProtected},
      {"game/app.keystore", kProtected},
      {"game/cert.pem", kProtected},
      {"old-game/x.rpy", kProtected},
      {"nul.txt", kProtected},
      {"COM1.log", kProtected},
      {"lpt9", kProtected},
      {"clock$.dat", kProtected},
      {"AUX", kProtected},
      {"game/cache/bytecode-312.rpyb", kProtected},
      {"game/a?b", kProtected},
      {"game/a*b", kProtected},
      {"game/a|b", kProtected},
      {"game/a<b>", kProtected},
      {"game/a\"b", kProtected},
      {"game/name.", kProtected},
      {"game/name ", kProtected},
      {"game/.hidden", kProtected},
      {"Varkhold.app/Contents/Resources/autorun/game/cache/bytecode-312.rpyb", kOk},
      {"Varkhold.app/Contents/Resources/autorun/game/cache/build_info.json", kOk},
      {"Varkhold.app/Contents/Resources/autorun/game/Cache/bytecode-312.rpyb", kProtected},
      {"Varkhold.app/contents/Resources/autorun/game/cache/bytecode-312.rpyb", kProtected},
      {"Varkhold.app/Contents/Resources/autorun/game/cache/other.rpyb", kProtected},
      {"x/Varkhold.app/Contents/Resources/autorun/game/cache/build_info.json", kProtected},
  };
  // Every case is checked even after one fails, because only the refusal branch asserts.
  for (const Case& c : cases) {
    auto result = check_relative_path(c.path);
    if (c.expected.empty()) {
      // The streamed error text is printed only when the expectation fails, so an unexpected
      // refusal shows its message beside the path.
      EXPECT_TRUE(result.has_value()) << c.path << ": " << result.error();
    } else {
      // The refusal is asserted first, so the message comparison on the next line runs only on a
      // failed result.
      ASSERT_FALSE(result.has_value()) << c.path;
      EXPECT_EQ(result.error(), c.expected) << c.path;
    }
  }
}

// Three near misses are tested: ".App" in another letter case, an extra component after the file
// name, and the cache path without the bundle prefix.
TEST(IsSealedCachePath, NeedsTheExactBundleLayout) {
  EXPECT_TRUE(is_sealed_cache_path("A.app/Contents/Resources/autorun/game/cache/build_info.json"));
  EXPECT_FALSE(is_sealed_cache_path("A.App/Contents/Resources/autorun/game/cache/build_info.json"));
  EXPECT_FALSE(is_sealed_cache_path("A.app/Contents/Resources/autorun/game/cache/build_info.json/x"));
  EXPECT_FALSE(is_sealed_cache_path("game/cache/build_info.json"));
}

// Repeated separators, a middle "." and a trailing "/" vanish. A leading "/" becomes its own root
// component, and a leading "." and any ".." stay so callers can refuse them.
TEST(PathComponents, FollowsTheWindowsSplit) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(path_components("a//b/./c/"), (V{"a", "b", "c"}));
  EXPECT_EQ(path_components("/a"), (V{"/", "a"}));
  EXPECT_EQ(path_components("./a/../b"), (V{".", "a", "..", "b"}));
}

}  // namespace
}  // namespace vk
