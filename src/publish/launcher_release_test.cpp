/*
 * Exercises make_launcher_release end to end in a scratch directory, and tests MinisignSecretKey's
 * reading of encrypted keys. Each case builds a fresh Fixture with a generated minisign key pair
 * and a 300009-byte installer. It takes the fixture's base request and adds either a secret key or
 * an external signature. Successful releases are checked with the updater's parser and with the
 * minisign command run through the shell. Refused releases must leave no output file behind, and
 * in one test no ".publishing" file either. encrypt_key builds a password-protected key from an
 * unencrypted one so the password paths can be tested.
 */
#include "publish/launcher_release.h"

#include <sodium.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json.h"
#include "launcher_updater/minisign_tool.h"
#include "launcher_updater/release_channel.h"
#include "publish/minisign_signer.h"
#include "testing/scratch_dir.h"

namespace vk::publish {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

constexpr std::string_view kUrl = "https://releases.varkhold.localhost/launcher/1.2.0/varkhold-launcher-1.2.0.run";

// Each loop iteration builds its own Fixture, so an output left by one case cannot satisfy another
// case's existence checks.
struct Fixture {
  ScratchDir scratch;
  testing::MinisignKeyPair key = testing::make_minisign_key_pair(scratch.path(), "release");
  fs::path installer = scratch / "installer.run";
  // 300000 bytes of 'i' followed by "installer", 300009 bytes in all.
  Fixture() { write_text(installer, std::string(300000, 'i') + "installer"); }

  // The base request sets neither a secret key nor a signature, and each test adds the mode it
  // exercises.
  LauncherReleaseRequest request() const {
    return {.version = "1.2.0", .platform_key = "linux-x86_64", .installer = installer, .url = std::string(kUrl),
            .notes = "Faster downloads.", .pub_date = "2026-12-01T12:00:00Z", .out = scratch / "latest.json"};
  }
};

TEST(LauncherRelease, SignsSoThatTheMinisignToolAndTheUpdaterAccept) {
  for (const char* platform : {"linux-x86_64", "windows-x86_64"}) {
    Fixture f;
    auto request = f.request();
    request.platform_key = platform;
    request.secret_key = f.key.secret_key;
    // Giving the matching public key also exercises the check that it belongs to the secret key.
    request.public_key = f.key.public_key;
    const auto document = make_launcher_release(request);
    ASSERT_TRUE(document) << document.error();
    // The returned text and the published file must be identical.
    EXPECT_EQ(read_text(f.scratch / "latest.json"), *document);

    const auto offered = parse_channel_document(*document, platform);
    ASSERT_TRUE(offered && *offered);
    EXPECT_EQ((*offered)->version, "1.2.0");
    EXPECT_EQ((*offered)->notes, "Faster downloads.");
    EXPECT_EQ(Json::parse(*document)["pub_date"], "2026-12-01T12:00:00Z");

    // The real tool verifies the signature and reads the trusted comment the updater expects.
    write_text(f.scratch / "installer.run.minisig", (*offered)->signature);
    // The paths are single-quoted for the shell, and the tool's output goes to a file so a failure
    // can print it.
    const std::string command = "minisign -V -p '" + f.key.public_key.string() + "' -m '" + f.installer.string() +
                                "' -x '" + (f.scratch / "installer.run.minisig").string() + "' > '" +
                                (f.scratch / "verified").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text(f.scratch / "verified");
    // The test passes only if the tool's output contains the trusted comment the updater expects
    // for this version and platform.
    EXPECT_NE(read_text(f.scratch / "verified").find(expected_trusted_comment("1.2.0", platform)), std::string::npos);
  }
}

TEST(LauncherRelease, AcceptsASignatureMadeElsewhereOnlyWhenTheUpdaterWould) {
  struct Case {
    const char* name;
    const char* trusted_comment;  ///< for the minisign tool's signature
    bool other_key;
    const char* expected;  ///< nullptr: accepted
  };
  const Case cases[] = {
      {"right comment", "varkhold-launcher 1.2.0 linux-x86_64", false, nullptr},
      {"legacy comment", "timestamp:1700000000", false, "the updater needs \"varkhold-launcher 1.2.0 linux-x86_64\""},
      {"other release", "varkhold-launcher 1.1.0 linux-x86_64", false, "the updater needs"},
      {"other key", "varkhold-launcher 1.2.0 linux-x86_64", true, "does not verify over"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // In the "other key" case the signature comes from a second pair while the request still names
    // the fixture's public key, so the verification itself fails.
    const auto signer = c.other_key ? testing::make_minisign_key_pair(f.scratch.path(), "other") : f.key;
    testing::minisign_sign(signer, f.installer, c.trusted_comment);
    auto request = f.request();
    request.signature = f.scratch / "installer.run.minisig";
    request.public_key = f.key.public_key;
    const auto document = make_launcher_release(request);
    if (c.expected == nullptr) {
      ASSERT_TRUE(document) << c.name << ": " << document.error();
      EXPECT_TRUE(fs::exists(f.scratch / "latest.json"));
      continue;
    }
    ASSERT_FALSE(document) << c.name;
    EXPECT_NE(document.error().find(c.expected), std::string::npos) << c.name << ": " << document.error();
    // After a refusal, neither the final file nor the pending ".publishing" file may exist.
    EXPECT_FALSE(fs::exists(f.scratch / "latest.json")) << c.name;
    EXPECT_FALSE(fs::exists(f.scratch / "latest.json.publishing")) << c.name;
  }
}

TEST(LauncherRelease, RefusesReleasesTheUpdaterWouldNotOffer) {
  struct Case {
    const char* name;
    void (*change)(LauncherReleaseRequest&);
    const char* expected;
  };
  // Each case changes one field of an otherwise valid signing request, and the expected text is a
  // substring of the error. "no key" removes the secret key, so neither mode is given.
  const Case cases[] = {
      {"version", [](LauncherReleaseRequest& r) { r.version = "1.2"; }, "--version 1.2: not a semantic version"},
      {"http url", [](LauncherReleaseRequest& r) { r.url = "http://releases.varkhold.localhost/x.run"; }, "--url http://"},
      {"user in url", [](LauncherReleaseRequest& r) { r.url = "https://me@releases.varkhold.localhost/x.run"; }, "the updater refuses it"},
      {"no key", [](LauncherReleaseRequest& r) { r.secret_key.reset(); }, "give either --secret-key"},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto request = f.request();
    request.secret_key = f.key.secret_key;
    c.change(request);
    const auto document = make_launcher_release(request);
    ASSERT_FALSE(document) << c.name;
    EXPECT_NE(document.error().find(c.expected), std::string::npos) << c.name << ": " << document.error();
    EXPECT_FALSE(fs::exists(f.scratch / "latest.json")) << c.name;
  }
}

/// A key made by the minisign tool, encrypted with a password the way the tool encrypts keys
/// (scrypt stream over key id, key and checksum), with small limits so the test is quick.
std::string encrypt_key(const std::string& unencrypted, const std::string& password) {
  // The key line is the file's second line. Its decoded bytes are laid out as the reader expects:
  // 2 algorithm, 2 KDF, 2 checksum-algorithm, 32 salt, 8 ops limit and 8 mem limit, followed from
  // offset 54 by 104 bytes of key id, secret and checksum.
  const auto line_start = unencrypted.find('\n') + 1;
  const std::string line = unencrypted.substr(line_start, unencrypted.find('\n', line_start) - line_start);
  std::vector<unsigned char> raw(line.size());
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL), 0);
  raw.resize(length);
  // Sets the KDF bytes to "Sc" so the reader takes the password path.
  raw[2] = 'S';
  raw[3] = 'c';
  // Unencrypted keys leave the checksum zero; an encrypted one carries it.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  // The checksum covers the 2 algorithm bytes and the 72 bytes of key id and secret at offset 54,
  // and is stored at offset 126, where the reader recomputes and compares it.
  crypto_generichash_update(&state, raw.data(), 2);
  crypto_generichash_update(&state, raw.data() + 54, 72);
  crypto_generichash_final(&state, raw.data() + 126, 32);
  // A fresh random salt at offset 6 means each call gives a different encryption.
  randombytes_buf(raw.data() + 6, 32);
  const std::uint64_t ops = 32768, mem = 1u << 24;
  // The limits are stored little-endian. Ops 32768 is 0x8000, so byte 38 is 0x00 and byte 39 is
  // 0x80, and mem 1<<24 puts 0x01 at byte 49.
  for (std::size_t i = 0; i < 8; ++i) {
    raw[38 + i] = static_cast<unsigned char>(ops >> (8 * i));
    raw[46 + i] = static_cast<unsigned char>(mem >> (8 * i));
  }
  std::vector<unsigned char> stream(104);
  // The 104-byte stream covers key id, secret and checksum. XOR with it encrypts, and the reader's
  // identical XOR decrypts.
  EXPECT_EQ(crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                               raw.data() + 6, ops, mem), 0);
  for (std::size_t i = 0; i < stream.size(); ++i) raw[54 + i] ^= stream[i];
  std::string encoded(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), raw.data(), raw.size(), sodium_base64_VARIANT_ORIGINAL);
  // ENCODED_LEN counts the terminating NUL, so it is dropped from the string.
  encoded.resize(encoded.size() - 1);
  return "untrusted comment: minisign encrypted secret key\n" + encoded + "\n";
}

// The plain key's public line is the reference: the right password must unlock the same key, while
// a wrong password, a missing password and non-key text each give their own message.
TEST(MinisignSecretKey, ReadsEncryptedKeysWithTheirPasswordOnly) {
  Fixture f;
  const std::string encrypted = encrypt_key(read_text(f.key.secret_key), "correct horse");
  const auto plain = MinisignSecretKey::read(f.key.secret_key, std::nullopt);
  ASSERT_TRUE(plain) << plain.error();

  const auto unlocked = MinisignSecretKey::parse(encrypted, "release.key", "correct horse");
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(unlocked->public_key_line(), plain->public_key_line());
  // A wrong password garbles the decrypted bytes, so the checksum fails, and the reader reports
  // that as a wrong password rather than damage.
  EXPECT_EQ(MinisignSecretKey::parse(encrypted, "release.key", "wrong").error(), "release.key: wrong password for the key");
  EXPECT_EQ(MinisignSecretKey::parse(encrypted, "release.key", std::nullopt).error(),
            "release.key: the key is encrypted; give its password");
  EXPECT_EQ(MinisignSecretKey::parse("not a key", "x.key", std::nullopt).error(), "x.key: not a minisign secret key file");
}

}  // namespace
}  // namespace vk::publish
