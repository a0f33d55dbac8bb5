/*
 * Checks that decode_manifest_text gives the same answer as decode_manifest applied to Json::parse
 * of the same text. Each case is a hand-written manifest text. Successes must encode to the same
 * JSON, and failures must carry the same error text. The cases cover well-formed manifests, other
 * key orders, duplicate, missing and unknown keys, and values of the wrong type or range, plus one
 * text that is not JSON at all.
 */
#include "game_updater/manifest_text.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

// Decoding from the text must answer exactly what decoding the document answers: the same
// manifest, or the same failure text, for well-formed manifests and for every kind of fault.
TEST(DecodeManifestText, AnswersAsTheDocumentDecodingDoes) {
  const std::string hash(64, 'a');
  // Left without its closing brace so cases can append more members, such as a mode or an extra
  // key, before adding "}".
  const std::string file = R"({"path":"game/a.rpy","bytes":3,"sha256":")" + hash +
                           R"(","url":"https://storage.varkhold.localhost/varkhold-downloads/a")";
  const std::string identity = R"({"path":"Varkhold.exe","bytes":1,"sha256":")" + hash + R"("})";
  // By default an empty removedFiles list is appended; passing "" for `rest` leaves the key out
  // entirely.
  auto manifest = [&](const std::string& files, const std::string& rest = R"(,"removedFiles":[])") {
    return R"({"schemaVersion":1,"season":2,"platform":"linux","revision":"1.0","requiresNewGame":false,)"
           R"("identities":[)" + identity + R"(],"files":[)" + files + "]" + rest + "}";
  };
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"mode given, null and absent", manifest(file + R"(,"mode":420},)" + file + R"(,"mode":null},)" + file + "}")},
      {"removedFiles left out", manifest(file + "}", "")},
      {"removedFiles listed", manifest(file + "}", R"(,"removedFiles":[)" + identity + "]")},
      {"keys in another order",
       R"({"files":[],"identities":[],"requiresNewGame":true,"revision":"r","platform":"p","season":3,"schemaVersion":1})"},
      {"unknown key", manifest(file + "}", R"(,"extra":1)")},
      {"unknown key in a file", manifest(file + R"(,"size":3})")},
      {"key given twice", manifest(file + "}", R"(,"season":3)")},
      {"key given twice in a file", manifest(file + R"(,"bytes":4})")},
      {"missing key in a file", manifest(R"({"path":"a","bytes":1,"sha256":"x"})")},
      {"missing key", R"({"schemaVersion":1})"},
      {"negative size", manifest(R"({"path":"a","bytes":-1,"sha256":"x","url":"u"})")},
      {"fractional size", manifest(R"({"path":"a","bytes":1.0,"sha256":"x","url":"u"})")},
      {"season out of range", R"({"schemaVersion":1,"season":256})"},
      {"mode out of range", manifest(file + R"(,"mode":4294967296})")},
      {"text for a number", manifest(R"({"path":"a","bytes":"1","sha256":"x","url":"u"})")},
      {"a file that is not an object", manifest("3")},
      {"a list in a list", manifest("[]")},
      {"removedFiles null", manifest(file + "}", R"(,"removedFiles":null)")},
      {"not an object", "[1,2]"},
  };
  // The name is attached with SCOPED_TRACE so a failure shows which case broke.
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto streamed = decode_manifest_text(text);
    // Json::parse is called with exceptions enabled, so every table text must be valid JSON; the
    // invalid text is checked separately at the end.
    const auto documented = decode_manifest(Json::parse(text));
    // Prints whichever error exists: if the streamed decoding succeeded, only the document
    // decoding has an error.
    ASSERT_EQ(streamed.has_value(), documented.has_value()) << (streamed ? documented.error() : streamed.error());
    if (streamed) {
      EXPECT_EQ(manifest_to_json(*streamed), manifest_to_json(*documented));
    } else {
      EXPECT_EQ(streamed.error(), documented.error());
    }
  }
  // Truncated text: the streaming reader fails and the fallback parse is discarded, giving "not
  // valid JSON".
  EXPECT_EQ(decode_manifest_text(R"({"schemaVersion":1,)").error(), "not valid JSON");
}

}  // namespace
}  // namespace vk
