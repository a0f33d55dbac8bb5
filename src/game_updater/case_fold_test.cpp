#include "game_updater/case_fold.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(FoldCase, AppliesTheFullUnicodeLowerCaseMapping) {
  struct Case {
    std::string_view text;
    std::string_view folded;
  };
  const Case cases[] = {
      {"Game/Script.RPY", "game/script.rpy"},
      {"SPIEL/ÄÖÜ.rpy", "spiel/äöü.rpy"},
      {"ДАННЫЕ/Файл", "данные/файл"},
      {"ＧＡＭＥ", "ｇａｍｅ"},
      {"ẞ", "ß"},
      {"Ǆ", "ǆ"},
      // One code point becomes two: capital I with dot above maps to i + combining dot.
      {"İ", "i\u0307"},
      // Greek capital sigma lowers to the final form at the end of a word.
      {"ΟΔΟΣ/ΣΑ", "οδος/σα"},
      // Letters outside the Basic Multilingual Plane.
      {"𐐀", "𐐨"},
      // Not UTF-8: only A-Z are lowered and the bytes stay distinct.
      {"A\xffZ", "a\xffz"},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
}

}  // namespace
}  // namespace vk
