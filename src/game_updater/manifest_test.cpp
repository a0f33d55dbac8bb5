/*
 * Tests that validate_manifest accepts or refuses a manifest with the exact reason text, and that
 * decode_manifest reads back what manifest_to_json writes. valid_manifest builds one season-2
 * manifest that passes validation. Each table case starts from a fresh copy of it, applies a
 * single change, and compares the result with the case's expected outcome. The decoding tests
 * encode that same manifest to JSON, alter the JSON, and check either the decoded records or the
 * start of the failure text.
 */
#include "game_updater/manifest.h"

#include <gtest/gtest.h>

#include <functional>

namespace vk {
namespace {

// The trusted host passed to validate_manifest; url_for puts every download under it in the
// varkhold-downloads bucket, which the "other bucket" cases show is the only accepted one.
constexpr std::string_view kHost = "storage.varkhold.localhost";
// 64 hex digits is the only accepted digest length (63 and 65 are refused below); 'a' and 'b' are
// both hex digits, so these pass as digests.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

// Builds download URLs that validate against kHost; `name` is appended as the last path segment
// without escaping.
std::string url_for(std::string_view name) {
  return "https://storage.varkhold.localhost/varkhold-downloads/objects/" + std::string(name);
}

/// A manifest that passes validation for season 2.
GameUpdateManifest valid_manifest() {
  GameUpdateManifest m;
  m.schema_version = 1;
  m.season = 2;
  m.platform = std::string(kSeasonPlatformWord);
  m.revision = "1.2.0-hotfix_3";
  // The first identity names the season executable; moving it under game/ leads to the "no
  // executable" refusal, while changing only its case is accepted.
  m.identities = {{"Varkhold_Season_2.exe", 10, kHashA}, {"game/script.rpy", 5, kHashA}};
  // The first file overwrites the identity path game/script.rpy, which is allowed, and has no
  // mode; the second adds a file with mode 0644. The written bytes total 6 + 3 = 9, the figure the
  // 20 GiB cases build on.
  m.files = {{"game/script.rpy", 6, kHashB, url_for("b"), std::nullopt}, {"game/new.rpy", 3, kHashB, url_for("n"), 0644}};
  // A deleted path that is neither written nor an identity; the refusal cases move it onto such
  // paths.
  m.removed_files = {{"game/old.rpyc", 4, kHashA}};
  return m;
}

const Season& season_two() {
  // Dereferences find_season(2) without a check, so season 2 must exist. The static copy is made
  // once and returned by reference to every test.
  static const Season season = *find_season(2);
  return season;
}

// The cases run in table order inside one test, and ASSERT_FALSE stops the whole test. A case
// whose refusal goes missing therefore hides every case after it.
TEST(ValidateManifest, RefusesEachFaultWithItsReason) {
  const std::string blocked = "Game update blocked: ";
  struct Case {
    std::string_view name;
    std::function<void(GameUpdateManifest&)> change;
    std::string expected;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, ""},
      {"upper-case digest", [](auto& m) { m.files[0].sha256 = std::string(64, 'B'); }, ""},
      {"null mode", [](auto& m) { m.files[1].mode.reset(); }, ""},
      {"executable mode", [](auto& m) { m.files[1].mode = 0755; }, ""},
      {"identity replaced by a file", [](auto&) {}, ""},
      {"executable in another case", [](auto& m) { m.identities[0].path = "VARKHOLD_season_2.EXE"; }, ""},
      {"exactly 20 GiB",
       [](auto& m) {
         // 20 GiB is 21474836480 bytes. With files[1]'s 3 bytes, files[0] at that number minus 3
         // makes the written total exactly 20 GiB, which is accepted. The limit is therefore
         // inclusive, and removed and identity bytes are not counted in it.
         m.files[0].bytes = 21474836480ULL - 3;
       },
       ""},
      {"schema 2", [](auto& m) { m.schema_version = 2; }, blocked + "invalid manifest identity or limits"},
      {"other season", [](auto& m) { m.season = 3; }, blocked + "invalid manifest identity or limits"},
      {"platform case", [](auto& m) { m.platform[0] = 'L'; }, blocked + "invalid manifest identity or limits"},
      {"revision with space", [](auto& m) { m.revision = "1.2 beta"; }, blocked + "invalid manifest identity or limits"},
      {"revision 129 bytes", [](auto& m) { m.revision = std::string(129, 'r'); },
       blocked + "invalid manifest identity or limits"},
      {"revision 128 bytes", [](auto& m) { m.revision = std::string(128, 'r'); }, ""},
      {"only deletions", [](auto& m) { m.files.clear(); }, blocked + "invalid manifest identity or limits"},
      {"33 identities",
       [](auto& m) {
         // The valid manifest has 2 identities; adding 31 makes 33, and that count is refused.
         for (int i = 0; i < 31; ++i) m.identities.push_back({"game/i" + std::to_string(i), 1, kHashA});
       },
       blocked + "invalid manifest identity or limits"},
      {"unsafe file path", [](auto& m) { m.files[1].path = "game/../x"; }, blocked + "unsafe file path"},
      {"protected file path", [](auto& m) { m.files[1].path = "game/saves/x"; },
       blocked + "protected or unsafe file path"},
      {"sealed cache file",
       [](auto& m) { m.files[1].path = "V.app/Contents/Resources/autorun/game/cache/build_info.json"; },
       blocked + "sealed cache files belong only to the canonical macOS bundle"},
      {"63 digits", [](auto& m) { m.files[1].sha256 = std::string(63, 'a'); }, "Invalid expected SHA-256"},
      {"65 digits", [](auto& m) { m.files[1].sha256 = std::string(65, 'a'); }, "Invalid expected SHA-256"},
      {"http", [](auto& m) { m.files[1].url = "http://storage.varkhold.localhost/varkhold-downloads/x"; },
       "Only HTTPS downloads are allowed"},
      {"other host", [](auto& m) { m.files[1].url = "https://evil.example/varkhold-downloads/x"; },
       "Untrusted download host"},
      {"other bucket", [](auto& m) { m.files[1].url = "https://storage.varkhold.localhost/varkhold-uploads/x"; },
       blocked + "untrusted game storage bucket"},
      {"bucket in another case",
       [](auto& m) { m.files[1].url = "https://storage.varkhold.localhost/Varkhold-Downloads/x"; },
       blocked + "untrusted game storage bucket"},
      {"mode 777", [](auto& m) { m.files[1].mode = 0777; }, blocked + "invalid file mode"},
      {"case-colliding files", [](auto& m) { m.files[1].path = "GAME/Script.rpy"; },
       blocked + "duplicate or case-colliding file path"},
      {"non-ASCII case collision",
       [](auto& m) {
         // Case folding goes beyond ASCII: "Ä" and "ä" fold to the same path, so these two written
         // files collide.
         m.files[0].path = "spiel/Ärger.rpy";
         m.files[1].path = "spiel/ärger.rpy";
       },
       blocked + "duplicate or case-colliding file path"},
      {"size overflow",
       [](auto& m) {
         // UINT64_MAX plus files[1]'s 3 bytes wraps around in 64-bit unsigned arithmetic. The
         // expected text shows the wrap is reported as an invalid size rather than summed into a
         // small total.
         m.files[0].bytes = UINT64_MAX;
       },
       blocked + "invalid update size"},
      {"written and deleted", [](auto& m) { m.removed_files[0].path = "game/New.rpy"; },
       blocked + "duplicate update path"},
      {"deleted twice", [](auto& m) { m.removed_files.push_back({"game/OLD.rpyc", 1, kHashA}); },
       blocked + "duplicate update path"},
      {"removed digest", [](auto& m) { m.removed_files[0].sha256 = "xyz"; }, "Invalid expected SHA-256"},
      {"one byte over 20 GiB",
       [](auto& m) {
         // One byte more than the accepted case: 21474836480 - 2 + 3 = 21474836481, which is over
         // the limit.
         m.files[0].bytes = 21474836480ULL - 2;
       },
       blocked + "update exceeds maximum size"},
      {"duplicate identity", [](auto& m) { m.identities[1].path = "Game/script.rpy"; m.identities.push_back({"game/script.rpy", 1, kHashA}); },
       blocked + "duplicate base identity"},
      {"identity deleted", [](auto& m) { m.identities[1].path = "game/old.rpyc"; },
       blocked + "a base identity cannot be deleted"},
      {"no executable", [](auto& m) { m.identities[0].path = "game/Varkhold_Season_2.exe"; },
       blocked + "manifest does not identify the season executable"},
      {"file under a written file",
       [](auto& m) {
         // A written file named "game" while files[0] writes game/script.rpy below it: one path
         // would have to be both a file and a folder.
         m.files[1].path = "game";
         m.removed_files[0].path = "game/old.rpyc";
       },
       blocked + "file and directory paths collide"},
      {"file under a written file, case-folded", [](auto& m) { m.files[1].path = "Game/Script.rpy/x"; },
       blocked + "file and directory paths collide"},
  };
  // Each case works on its own fresh manifest, so no change leaks into the next case.
  for (const Case& c : cases) {
    GameUpdateManifest m = valid_manifest();
    c.change(m);
    auto result = validate_manifest(m, season_two(), kHost);
    if (c.expected.empty()) {
      // gtest evaluates the streamed message only when the expectation fails, so error() is read
      // only when there is no value.
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      // Failure texts are compared in full, so any change of wording in validate_manifest must be
      // matched here.
      EXPECT_EQ(result.error(), c.expected) << c.name;
    }
  }
}

TEST(DecodeManifest, RoundTripsAndAcceptsOptionalMembers) {
  const GameUpdateManifest m = valid_manifest();
  Json json = manifest_to_json(m);
  // The default manifest carries every optional member (removedFiles, one file's mode), so this
  // checks a full round trip.
  auto decoded = decode_manifest(json);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->files[1].mode, 0644u);
  // Re-encoding the decoded manifest must give the identical JSON, so decoding loses and alters
  // nothing.
  EXPECT_EQ(manifest_to_json(*decoded), json);

  // "removedFiles" and a file's "mode" may be absent: they decode to an empty list and an unset
  // mode.
  json.erase("removedFiles");
  json["files"][1].erase("mode");
  decoded = decode_manifest(json);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_TRUE(decoded->removed_files.empty());
  EXPECT_FALSE(decoded->files[1].mode);
}

// Only the start of each failure text is compared, since after "expected" the text goes on with
// details these cases leave open.
TEST(DecodeManifest, RefusesWhatTheRecordsDoNotDefine) {
  struct Case {
    std::string_view name;
    std::function<void(Json&)> change;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"unknown key", [](Json& j) { j["extra"] = 1; }, "unknown key `extra`"},
      {"unknown nested key", [](Json& j) { j["files"][0]["size"] = 1; }, "unknown key `files[0].size`"},
      {"missing revision", [](Json& j) { j.erase("revision"); }, "missing key `revision`"},
      {"missing identities", [](Json& j) { j.erase("identities"); }, "missing key `identities`"},
      {"fractional bytes", [](Json& j) { j["files"][0]["bytes"] = 1.5; }, "key `files[0].bytes`: expected"},
      {"negative bytes", [](Json& j) { j["identities"][1]["bytes"] = -1; }, "key `identities[1].bytes`: expected"},
      {"season 256", [](Json& j) { j["season"] = 256; }, "key `season`: expected"},
      {"mode too large", [](Json& j) { j["files"][0]["mode"] = 4294967296ULL; }, "key `files[0].mode`: expected"},
      {"string bytes", [](Json& j) { j["removedFiles"][0]["bytes"] = "4"; }, "key `removedFiles[0].bytes`: expected"},
      {"null removedFiles", [](Json& j) { j["removedFiles"] = nullptr; }, "key `removedFiles`: expected an array"},
      {"entry not an object", [](Json& j) { j["files"][1] = "x"; }, "key `files[1]`: expected a JSON object"},
      {"manifest not an object", [](Json& j) { j = Json::array(); }, "expected a JSON object"},
  };
  for (const Case& c : cases) {
    Json json = manifest_to_json(valid_manifest());
    c.change(json);
    auto decoded = decode_manifest(json);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_TRUE(decoded.error().starts_with(c.expected)) << c.name << ": " << decoded.error();
  }
}

}  // namespace
}  // namespace vk
