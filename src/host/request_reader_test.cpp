/*
 * Checks read_request against Json::parse across many request shapes: the document must match the
 * parsed text except that a decoded manifest stands as an empty object, and the decoded records
 * must equal what decode_manifest makes of that member. The second test sends requests read this
 * way through Registry::decode_arguments and checks that every answer, refusal texts and the order
 * in which argument faults are reported included, matches the answer the whole document gives.
 */
#include "host/request_reader.h"

#include <gtest/gtest.h>

#include "game_updater/apply_update_command.h"
#include "game_updater/inspect_command.h"
#include "game_updater/manifest.h"

namespace vk {
namespace {

// A 64-character hash shared by the identity and file records, which are single well-formed
// entries reused to build the manifests below.
const std::string kHash(64, 'a');
const std::string kIdentity = R"({"path":"Varkhold.exe","bytes":1,"sha256":")" + kHash + R"("})";
const std::string kFile = R"({"path":"game/a.rpy","bytes":3,"sha256":")" + kHash +
                          R"(","url":"https://storage.varkhold.localhost/varkhold-downloads/a","mode":420})";

// `files` replaces the contents of the files list and `rest` is inserted after that list, before
// the closing brace, so a case can add or repeat top-level keys.
std::string manifest_text(const std::string& files = kFile, const std::string& rest = "") {
  return R"({"schemaVersion":1,"season":2,"platform":"linux","revision":"1.0","requiresNewGame":false,)"
         R"("identities":[)" + kIdentity + R"(],"files":[)" + files + "]" + rest + "}";
}

// Both update commands are expected to take their manifest as decoded records, since the cases
// naming them expect one.
Registry update_registry() {
  Registry registry;
  registry.add(apply_game_update_command());
  registry.add(inspect_game_update_command());
  // A command taking a member of the same name as plain JSON: it must get the JSON itself.
  registry.add({"keeps_json", Runs::inline_call, {{"manifest", ArgKind::object}},
                Handler([](const CommandArgs& args, CommandContext&) -> Result<Json> { return args.value("manifest"); })});
  return registry;
}

// Whatever the placement, the reader must give the document Json::parse gives, with only a
// manifest it decoded standing as an empty object, and that manifest must be exactly what
// decode_manifest makes of the member.
TEST(ReadRequest, GivesTheParsedDocumentWithOnlyAWellFormedManifestTakenOut) {
  const Registry registry = update_registry();
  const std::string m = manifest_text();
  const std::string args = R"({"installationRoot":"/g","season":2,"manifest":)" + m + "}";
  struct Case {
    std::string_view name;
    std::string text;
    bool decoded;  ///< whether the manifest is taken out as records
  };
  const std::vector<Case> cases = {
      {"the usual request", R"({"id":1,"cmd":"apply_game_update","args":)" + args + "}", true},
      {"args before cmd", R"({"args":)" + args + R"(,"cmd":"inspect_game_update","id":"x"})", true},
      {"escaped key names", R"({"id":1,"cmd":"inspect_game_update","\u0061rgs":{"manif\u0065st":)" + m + "}}", true},
      {"several files and removed files",
       R"({"cmd":"inspect_game_update","args":{"manifest":)" +
           manifest_text(kFile + "," + kFile + R"(,{"path":"b","bytes":0,"sha256":"b","url":"u","mode":null})",
                         R"(,"removedFiles":[)" + kIdentity + "]") +
           "}}",
       true},
      {"manifest beside args", R"({"id":1,"cmd":"apply_game_update","manifest":)" + m + R"(,"args":{}})", false},
      {"manifest nested in an argument", R"({"cmd":"apply_game_update","args":{"x":{"manifest":)" + m + "}}}", false},
      {"args as a list", R"({"cmd":"apply_game_update","args":[{"manifest":)" + m + "}]}", false},
      {"a request that is a list", R"([{"cmd":"apply_game_update","args":)" + args + "}]", false},
      {"manifest twice, the last a number",
       R"({"cmd":"apply_game_update","args":{"manifest":)" + m + R"(,"season":2,"manifest":5}})", false},
      {"manifest twice, both well-formed",
       R"({"cmd":"apply_game_update","args":{"manifest":)" + m + R"(,"manifest":)" + m + "}}", false},
      {"args twice", R"({"cmd":"apply_game_update","args":)" + args + R"(,"args":{"season":1}})", false},
      {"args twice, the last with the manifest", R"({"cmd":"apply_game_update","args":{},"args":)" + args + "}", false},
      {"a command taking it as JSON", R"({"cmd":"keeps_json","args":{"manifest":)" + m + "}}", false},
      {"an unknown command", R"({"cmd":"no_such_command","args":{"manifest":)" + m + "}}", false},
      {"no command", R"({"args":{"manifest":)" + m + "}}", false},
      {"a command that is not a string", R"({"cmd":7,"args":{"manifest":)" + m + "}}", false},
      {"a manifest with an unknown key", R"({"cmd":"apply_game_update","args":{"manifest":)" +
                                             manifest_text(kFile, R"(,"extra":1)") + "}}",
       false},
      {"a manifest missing a key", R"({"cmd":"apply_game_update","args":{"manifest":{"schemaVersion":1}}})", false},
      {"a manifest that is a list", R"({"cmd":"apply_game_update","args":{"manifest":[]}})", false},
      {"an empty manifest", R"({"cmd":"apply_game_update","args":{"manifest":{}}})", false},
      {"no manifest", R"({"id":2,"cmd":"launcher_platform"})", false},
      {"text after the request", R"({"cmd":"apply_game_update","args":)" + args + "} x", false},
      {"a request cut short", R"({"cmd":"apply_game_update","args":)" + args, false},
      {"not JSON", "not json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadRequest read = read_request(c.text, registry);
    Json expected = Json::parse(c.text, nullptr, false);
    // Whether a manifest was decoded must match the case exactly, in both directions.
    ASSERT_EQ(read.manifest != nullptr, c.decoded);
    if (read.manifest) {
      // The expected document decodes the same member, then replaces it with an empty object, the
      // form read_request leaves in its place.
      Json& member = expected["args"]["manifest"];
      const auto documented = decode_manifest(member);
      ASSERT_TRUE(documented.has_value()) << documented.error();
      EXPECT_EQ(manifest_to_json(*read.manifest), manifest_to_json(*documented));
      member = Json::object();
    }
    // Both must agree on whether the text is JSON at all; the cases with trailing text or a
    // cut-short request are discarded by both.
    EXPECT_EQ(read.document.is_discarded(), expected.is_discarded());
    if (!expected.is_discarded()) {
      // The documents are compared through their text form.
      EXPECT_EQ(read.document.dump(), expected.dump());
    }
  }
}

// Through the argument check, a request read this way is answered as the document was: the
// same records, and for a manifest with a fault the same refusal text, with other arguments'
// faults still reported first (the command decoded the manifest only after the check).
TEST(ReadRequest, TheArgumentCheckAnswersAsItDidForTheDocument) {
  const Registry registry = update_registry();
  const CommandSpec& spec = *registry.find("inspect_game_update");
  // Reads a request and passes its `args` together with any decoded manifest to the argument
  // check, so both paths meet the same decoding code.
  auto check = [&](const std::string& args) {
    ReadRequest read = read_request(R"({"cmd":"inspect_game_update","args":)" + args + "}", registry);
    return registry.decode_arguments(spec, std::move(read.document["args"]), std::move(read.manifest));
  };
  auto refusal = [](std::string_view detail) { return invalid_arguments_error("inspect_game_update", detail); };

  const std::string good = manifest_text();
  auto decoded = check(R"({"installationRoot":"/g","season":2,"manifest":)" + good + "}");
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  // The records from the fast path equal decode_manifest's result for the same text.
  EXPECT_EQ(manifest_to_json(decoded->manifest()), manifest_to_json(*decode_manifest(Json::parse(good))));
  EXPECT_EQ(decoded->string("installationRoot"), "/g");

  // Manifests the reader leaves to the document: the answer is still decode_manifest's, a
  // repeated key included (the document keeps the last).
  const std::vector<std::string> odd = {
      manifest_text(kFile, R"(,"extra":1)"),
      manifest_text(R"({"path":"a","bytes":-1,"sha256":"x","url":"u"})"),
      manifest_text(kFile, R"(,"season":3)"),
      R"({"schemaVersion":1})",
      "{}",
  };
  for (const std::string& manifest : odd) {
    SCOPED_TRACE(manifest);
    auto answer = check(R"({"installationRoot":"/g","season":2,"manifest":)" + manifest + "}");
    auto documented = decode_manifest(Json::parse(manifest));
    // Acceptance must match decode_manifest; a refusal must be its error wrapped by
    // invalid_arguments_error.
    ASSERT_EQ(answer.has_value(), documented.has_value());
    if (answer) {
      EXPECT_EQ(manifest_to_json(answer->manifest()), manifest_to_json(*documented));
    } else {
      EXPECT_EQ(answer.error(), refusal(documented.error()));
    }
  }
  // A string is not an object, so the reader never starts on it and the generic kind check refuses
  // it.
  EXPECT_EQ(check(R"({"installationRoot":"/g","season":2,"manifest":"x"})").error(),
            refusal("key `manifest`: expected an object"));
  EXPECT_EQ(check(R"({"installationRoot":"/g","season":2})").error(), refusal("missing key `manifest`"));
  // For a good and a faulty manifest alike, a bad season or an unknown key is the reported fault,
  // since other arguments are checked before the manifest is decoded.
  for (const std::string& manifest : {good, std::string(R"({"schemaVersion":1})")}) {
    EXPECT_EQ(check(R"({"installationRoot":"/g","season":256,"manifest":)" + manifest + "}").error(),
              refusal("key `season`: expected an integer from 0 to 255"));
    EXPECT_EQ(check(R"({"installationRoot":"/g","season":2,"bogus":1,"manifest":)" + manifest + "}").error(),
              refusal("unknown key `bogus`"));
  }
}

}  // namespace
}  // namespace vk
