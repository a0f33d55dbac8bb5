/*
 * Checks the notice helpers against fixed inputs. Language detection is run over a table of
 * settings texts covering the three codes, an unknown code, a non-string value, a non-object,
 * cut-short JSON and an empty text. The notice texts are checked for each reason, making sure the
 * URL and the error code are filled in and no placeholder brace is left.
 */
#include "host/window_win32/runtime_notice.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(RuntimeNotice, TakesThePlayersLanguageFromTheSettingsFileAndEnglishOtherwise) {
  const struct {
    std::string_view settings;
    NoticeLanguage expected;
  } cases[] = {
      {R"({"launcher-language":"es","theme":"dark"})", NoticeLanguage::spanish},
      {R"({"launcher-language":"de"})", NoticeLanguage::german},
      {R"({"launcher-language":"en"})", NoticeLanguage::english},
      {R"({"launcher-language":"fr"})", NoticeLanguage::english},
      {R"({"launcher-language":7})", NoticeLanguage::english},
      {R"(["es"])", NoticeLanguage::english},
      {R"({"launcher-language":"es")", NoticeLanguage::english},  // cut short: damaged file
      {"", NoticeLanguage::english},                                  // no file
  };
  // Streaming c.settings into the failure message makes a failing case show which input it was.
  for (const auto& c : cases) {
    EXPECT_EQ(notice_language_from_settings(c.settings), c.expected) << c.settings;
  }
}

TEST(RuntimeNotice, SaysWhatIsMissingAndWhereToGetItInEachLanguage) {
  const std::string english = notice_text(NoticeReason::runtime_missing, NoticeLanguage::english);
  const std::string spanish = notice_text(NoticeReason::runtime_missing, NoticeLanguage::spanish);
  const std::string german = notice_text(NoticeReason::runtime_missing, NoticeLanguage::german);
  // All three languages must name the runtime and carry the same download URL.
  for (const std::string& text : {english, spanish, german}) {
    EXPECT_NE(text.find("WebView2 Runtime"), std::string::npos) << text;
    EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos) << text;
    // No '{' left means fill found and replaced the {url} mark in every language.
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
  }
  EXPECT_NE(english.find("is not installed on this computer"), std::string::npos);
  EXPECT_NE(spanish.find("no está instalado"), std::string::npos);
  EXPECT_NE(german.find("nicht installiert"), std::string::npos);
}

TEST(RuntimeNotice, NamesTheMissingLoaderAndTheViewsErrorCode) {
  EXPECT_NE(notice_text(NoticeReason::installation_incomplete, NoticeLanguage::german).find("WebView2Loader.dll fehlt"),
            std::string::npos);
  const std::string failed = notice_text(NoticeReason::view_failed, NoticeLanguage::english, "0x80070005");
  // The code must land inside the parentheses where {detail} stood, right after "did not start".
  EXPECT_NE(failed.find("did not start (0x80070005)"), std::string::npos) << failed;
}

}  // namespace
}  // namespace vk
