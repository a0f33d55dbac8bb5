// Verification against signatures made by the minisign program itself.
#include "launcher_updater/minisign.h"

#include <gtest/gtest.h>

#include "launcher_updater/minisign_tool.h"
#include "launcher_updater/release_channel.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

using testing::SignatureFormat;

// Each test gets its own scratch folder holding a small installer script and two independent
// minisign key pairs: one that signs and one whose signatures the signer's key must refuse.
class Minisign : public ::testing::Test {
 protected:
  // The installer file is written before anything is signed, because every signature is made over
  // installer_path. The two pairs get different names so their files in the shared folder do not
  // overwrite each other.
  Minisign() {
    testing::write_text(installer_path, installer);
    signer = testing::make_minisign_key_pair(dir.path(), "signer");
    stranger = testing::make_minisign_key_pair(dir.path(), "stranger");
  }

  // Builds a key the way the updater configuration holds it, as base64 of the whole public key
  // file. A parse failure is recorded as a test failure together with the parser's reason.
  MinisignPublicKey key_of(const testing::MinisignKeyPair& pair) {
    auto key = MinisignPublicKey::from_configured_text(testing::base64_of_file(pair.public_key));
    EXPECT_TRUE(key.has_value()) << key.error();
    return *key;
  }

  // Declared first so it is initialised before installer_path, which is derived from it.
  testing::ScratchDir dir;
  const std::filesystem::path installer_path = dir / "installer";
  const std::string installer = "#!/bin/sh\necho installing\n";
  testing::MinisignKeyPair signer;
  testing::MinisignKeyPair stranger;
};

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesAndReturnsTheTrustedComment) {
  // Both formats must yield the same trusted comment, so the updater accepts either kind of
  // signature from the same key.
  for (auto format : {SignatureFormat::prehashed, SignatureFormat::legacy}) {
    const auto signature = testing::minisign_sign(signer, installer_path, "varkhold-launcher 1.1.0 linux-x86_64", format);
    const auto verified = verify_minisign(key_of(signer), installer, signature);
    ASSERT_TRUE(verified.has_value()) << verified.error();
    EXPECT_EQ(*verified, "varkhold-launcher 1.1.0 linux-x86_64");
  }
}

TEST_F(Minisign, RefusesTamperingAndOtherKeys) {
  const auto signature = testing::minisign_sign(signer, installer_path, "varkhold-launcher 1.1.0 linux-x86_64");
  const auto legacy =
      testing::minisign_sign(signer, installer_path, "varkhold-launcher 1.1.0 linux-x86_64", SignatureFormat::legacy);
  // The first "1.1.0" in the signature text is on its trusted comment line. Editing it leaves the
  // signature over the file valid, so only the global signature that covers the trusted comment
  // can catch the change.
  std::string tampered_comment = signature;
  tampered_comment.replace(tampered_comment.find("1.1.0"), 5, "9.9.9");
  const auto by_stranger = testing::minisign_sign(stranger, installer_path, "varkhold-launcher 1.1.0 linux-x86_64");

  // A single appended byte changes the signed data, in both the prehashed and the legacy format.
  EXPECT_EQ(verify_minisign(key_of(signer), installer + " ", signature).error(), "signature does not match");
  EXPECT_EQ(verify_minisign(key_of(signer), installer + " ", legacy).error(), "signature does not match");
  EXPECT_EQ(verify_minisign(key_of(signer), installer, tampered_comment).error(), "trusted comment does not match");
  // The stranger's signature is refused on its key id, which gives a different reason from a bad
  // signature.
  EXPECT_EQ(verify_minisign(key_of(signer), installer, by_stranger).error(), "signed with another key");
  // An empty signature text and one cut in half must both fail rather than be partly read.
  EXPECT_FALSE(verify_minisign(key_of(signer), installer, "").has_value());
  EXPECT_FALSE(verify_minisign(key_of(signer), installer, signature.substr(0, signature.size() / 2)).has_value());
}

TEST_F(Minisign, ReadsTheConfiguredKeyFormOnly) {
  const auto file = testing::read_text(signer.public_key);
  // Takes the 56 characters after the first newline, which is the bare key line that follows the
  // public key file's comment line.
  const auto key_line = file.substr(file.find('\n') + 1, 56);
  EXPECT_TRUE(MinisignPublicKey::from_key_line(key_line).has_value());
  // The key line alone, or a file that is not a public key, is not the configured form.
  EXPECT_FALSE(MinisignPublicKey::from_configured_text(key_line).has_value());
  EXPECT_FALSE(MinisignPublicKey::from_configured_text(testing::base64_of_file(installer_path)).has_value());
  EXPECT_FALSE(MinisignPublicKey::from_configured_text("not base64!").has_value());
}

// The compile-time platform decides which entry parse_channel_document reads: "ours" holds that
// entry's url and signature, and "other" names the platform whose entry alone must give no update.
TEST(ChannelDocument, TakesThisPlatformsEntryAndIgnoresOthers) {
#ifdef _WIN32
  EXPECT_EQ(release_platform_key(), "windows-x86_64");
  const std::string other = "linux-x86_64";
  const std::pair<std::string, std::string> ours{"https://w/i.exe", "w"};
#else
  EXPECT_EQ(release_platform_key(), "linux-x86_64");
  const std::string other = "windows-x86_64";
  const std::pair<std::string, std::string> ours{"https://l/i", "s"};
#endif
  const auto update = parse_channel_document(R"({"version": "1.1.0", "notes": "n", "pub_date": "2026-12-01T12:00:00Z",
      "platforms": {"windows-x86_64": {"url": "https://w/i.exe", "signature": "w"},
                    "linux-x86_64": {"url": "https://l/i", "signature": "s"}}})");
  // Both layers must hold: the outer Result succeeded and the inner optional carries a record.
  ASSERT_TRUE(update.has_value() && update->has_value());
  EXPECT_EQ((*update)->version, "1.1.0");
  EXPECT_EQ((*update)->notes, "n");
  EXPECT_EQ((*update)->download_url, ours.first);
  EXPECT_EQ((*update)->signature, ours.second);

  // A valid document whose only entry is for another platform is a success with no update. A null
  // "notes" is also allowed.
  const auto none = parse_channel_document(R"({"version": "1.1.0", "notes": null,
      "platforms": {")" + other + R"(": {"url": "https://o/i", "signature": "o"}}})");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  // In order, these cases are: empty text, a non-object, a missing version, a numeric version,
  // missing platforms, numeric notes, and an entry without a signature. The platform key is passed
  // explicitly so that the last case reaches the entry on every build.
  for (const char* bad : {"", "[]", R"({"platforms": {}})", R"({"version": 1, "platforms": {}})",
                          R"({"version": "1.1.0"})", R"({"version": "1.1.0", "notes": 3, "platforms": {}})",
                          R"({"version": "1.1.0", "platforms": {"linux-x86_64": {"url": "https://l/i"}}})"}) {
    EXPECT_FALSE(parse_channel_document(bad, "linux-x86_64").has_value()) << bad;
  }
}

}  // namespace
}  // namespace vk
