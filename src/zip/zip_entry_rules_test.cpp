/*
 * Table-driven tests of the entry rules: each case pairs an input with the exact result expected,
 * and the input is printed beside any failing assertion. They pin down which names stay inside the
 * folder, which components Windows refuses, how the mode follows from host and attributes, and
 * that a folder entry may end in either separator.
 */
#include "zip/zip_entry_rules.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

using namespace std::string_literals;

// The "s literal keeps the embedded NUL, which a plain literal would end the string at;
// "docs/readme." passes here and is left for the Windows rule to refuse.
TEST(SafeRelativePath, KeepsInsideTheTopFolderOrGivesNone) {
  const struct {
    std::string name;
    std::optional<SafeRelativePath> expected;
  } cases[] = {
      {"game/data.rpa", SafeRelativePath{"game", "data.rpa"}},
      {"game\\lib\\x.so", SafeRelativePath{"game", "lib", "x.so"}},
      {"./a//b/", SafeRelativePath{"a", "b"}},
      {"a/../b.txt", SafeRelativePath{"b.txt"}},
      {"docs/readme.", SafeRelativePath{"docs", "readme."}},  // safe; the Windows rule refuses it
      {"../evil.txt", std::nullopt},
      {"a/../../b.txt", std::nullopt},
      {"a\\..\\..\\b.txt", std::nullopt},
      {"evil\0.txt"s, std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"C:/Windows/x.dll", std::nullopt},
      {"c:x.dll", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"a/..", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_relative_path(c.name), c.expected) << c.name;
  }
}

TEST(WindowsPathRule, RefusesColonsAndTrailingSpacesOrPeriods) {
  EXPECT_FALSE(breaks_windows_path_rule({"game", "Varkhold.exe"}));
  EXPECT_FALSE(breaks_windows_path_rule({".hidden", "a b.txt"}));
  EXPECT_TRUE(breaks_windows_path_rule({"docs", "readme."}));
  EXPECT_TRUE(breaks_windows_path_rule({"docs ", "readme.txt"}));
  EXPECT_TRUE(breaks_windows_path_rule({"file.txt:stream"}));
  // A ".." component ends with a period, so the rule refuses it, though safe_relative_path never
  // produces one.
  EXPECT_TRUE(breaks_windows_path_rule({".."}));
}

// Unix hosts carry the mode shifted into the upper 16 bits, hence the << 16; 0x20 sets neither DOS
// bit that is tested, so alone it yields a plain 0100664 file.
TEST(UnixMode, ComesFromTheHostSystemAndExternalAttributes) {
  const struct {
    std::uint8_t host;
    std::uint32_t attributes;
    std::optional<std::uint32_t> mode;
    bool link;
  } cases[] = {
      {3, 0120777u << 16, 0120777, true},
      {3, 0100755u << 16, 0100755, false},
      {3, 0, std::nullopt, false},
      {0, 0x10, 040775, false},
      {0, 0x20, 0100664, false},
      {0, 0x21, 0100444, false},
      {0, 0x11, 040555, false},
      {0, (0120777u << 16) | 0x20, 0100664, false},  // an MS-DOS entry is never a link
      {11, 0120777u << 16, 0120777, true},            // upper bits count on other hosts
      {11, 0x20, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unix_mode(c.host, c.attributes), c.mode) << int(c.host) << " " << c.attributes;
    // The same entry also goes through is_symbolic_link, so each case checks the file type bits of
    // its mode against 0120000.
    EXPECT_EQ(is_symbolic_link(ZipEntry{"x", 0, c.host, c.attributes}), c.link) << int(c.host) << " " << c.attributes;
  }
}

TEST(FolderEntry, EndsWithEitherSeparator) {
  EXPECT_TRUE(is_folder_entry("game/"));
  EXPECT_TRUE(is_folder_entry("game\\"));
  EXPECT_FALSE(is_folder_entry("game"));
}

}  // namespace
}  // namespace vk
