// The shared rules of every download: the URL rule, the expected-digest rule, the digest of a
// file and the guard that removes a partial file.
#include <gtest/gtest.h>

#include "net/download_url.h"
#include "seasons/partial_download.h"
#include "platform/fs.h"
#include "seasons/file_digest.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

// The one host the URL checks accept. Every case below is judged against it, so a subdomain, its
// parent or the same name with a trailing dot each counts as another host.
constexpr std::string_view kTrusted = "storage.varkhold.localhost";

// Each row gives a URL and the one error expected for it, so the table also fixes which check wins
// when a URL breaks several rules at once.
TEST(ValidateDownloadUrl, AppliesItsChecksInOrder) {
  struct Case {
    std::string_view url;
    std::string_view error;  // empty: accepted
  };
  // Scheme and host letters are compared without case, and a percent-encoded host letter counts as
  // that letter. Port 443, also written 0443, is accepted, while 8443 is refused. Credentials, a
  // fragment (even an empty one), spaces at either end, and control or Unicode space characters
  // anywhere make the URL invalid. In "evil.example@storage…" the host is the trusted one, so only
  // the credentials fail. In "storage…@evil.example" the host itself is untrusted.
  const Case cases[] = {
      {"https://storage.varkhold.localhost/varkhold-downloads/s1.zip", ""},
      {"HTTPS://STORAGE.Varkhold.LocalHost/varkhold-downloads/s1.zip", ""},
      {"https://storage.varkhold.localhost:443/a.zip", ""},
      {"https://storage.varkhold.localhost/a.zip?X-Sig=ab%2Fcd&t=1", ""},
      {"https://st%6Frage.varkhold.localhost/a.zip", ""},
      {"https://storage.varkhold.localhost:8443/a.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost:0443/a.zip", ""},
      {"https://user@storage.varkhold.localhost/a.zip", kInvalidDownloadUrl},
      {"https://:secret@storage.varkhold.localhost/a.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a.zip#part", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a.zip#", kInvalidDownloadUrl},
      {" https://storage.varkhold.localhost/a.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a.zip ", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\t.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a.zip\n", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\u0085.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\u00a0.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\u2007.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\u3000.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\u009f.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost/a\x7f.zip", kInvalidDownloadUrl},
      {"storage.varkhold.localhost/a.zip", kInvalidDownloadUrl},
      {"https://[::1/a.zip", kInvalidDownloadUrl},
      {"", kInvalidDownloadUrl},
      {"http://storage.varkhold.localhost/a.zip", kOnlyHttpsDownloads},
      {"ftp://storage.varkhold.localhost/a.zip", kOnlyHttpsDownloads},
      {"file:///storage.varkhold.localhost/a.zip", kOnlyHttpsDownloads},
      {"https://evil.example/a.zip", kUntrustedDownloadHost},
      {"https://sub.storage.varkhold.localhost/a.zip", kUntrustedDownloadHost},
      {"https://varkhold.localhost/a.zip", kUntrustedDownloadHost},
      {"https://storage.varkhold.localhost./a.zip", kUntrustedDownloadHost},
      {"https://127.0.0.1/a.zip", kUntrustedDownloadHost},
      {"https://[::1]/a.zip", kUntrustedDownloadHost},
      {"https://storage.varkhold.localhost.evil.example/a.zip", kUntrustedDownloadHost},
      {"https://evil.example@storage.varkhold.localhost/a.zip", kInvalidDownloadUrl},
      {"https://storage.varkhold.localhost@evil.example/a.zip", kUntrustedDownloadHost},
      // The host check comes before the credential and port checks.
      {"https://user@evil.example:8443/a.zip#x", kUntrustedDownloadHost},
  };
  for (const Case& c : cases) {
    auto url = validate_download_url(c.url, kTrusted);
    if (c.error.empty()) {
      // The streamed error() is only evaluated when the expectation fails, so it is never read
      // from an accepted result.
      EXPECT_TRUE(url) << c.url << ": " << url.error();
    } else {
      // ASSERT rather than EXPECT: a wrongly accepted URL ends the test here, before error() is
      // read from a result that holds no error.
      ASSERT_FALSE(url) << c.url;
      EXPECT_EQ(url.error(), c.error) << c.url;
    }
  }
}

TEST(ValidateDownloadUrl, ReturnsTheParsedUrlUnchanged) {
  // The returned URL is the parsed form: the host is lowercased, the default port 443 is dropped
  // and the "./" segment is removed, while the percent-encoded query stays exactly as sent.
  auto url = validate_download_url("https://STORAGE.varkhold.localhost:443/varkhold-downloads/./s2.zip?sig=A%2F", kTrusted);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://storage.varkhold.localhost/varkhold-downloads/s2.zip?sig=A%2F");
}

TEST(ExpectedSha256, AcceptsSixtyFourHexDigitsOfEitherCase) {
  const std::string lower(64, 'a');
  // 22 hex digits of both cases plus 42 'F's make exactly 64 characters.
  const std::string mixed = "0123456789abcdefABCDEF" + std::string(42, 'F');
  EXPECT_TRUE(parse_expected_sha256(lower));
  EXPECT_TRUE(parse_expected_sha256(mixed));
  // Too short, too long, a non-hex 'g', a space at either end that keeps the length at 64, and the
  // empty string all give the same error.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                 std::string(63, 'a') + " ", " " + std::string(63, 'a'), std::string()}) {
    auto parsed = parse_expected_sha256(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), "Invalid expected SHA-256");
  }
  // Comparison ignores letter case but not content or length: 64 'a's match 64 'A's, but not 63
  // 'a's, nor a string that differs only in its last digit.
  EXPECT_TRUE(sha256_matches(std::string(64, 'a'), std::string(64, 'A')));
  EXPECT_FALSE(sha256_matches(std::string(64, 'a'), std::string(63, 'a')));
  EXPECT_FALSE(sha256_matches(std::string(64, 'a'), std::string(63, 'a') + "b"));
}

TEST(Sha256File, HashesWholeFilesAcrossReadBoundaries) {
  vk::testing::ScratchDir scratch;
  vk::testing::write_text(scratch / "empty", "");
  vk::testing::write_text(scratch / "abc", "abc");
  // Three reads: two full ones and a partial one.
  vk::testing::write_text(scratch / "big", std::string((2 << 20) + 5, 'x'));
  // An empty file and the three bytes "abc" must give the standard SHA-256 digests of those
  // inputs.
  EXPECT_EQ(sha256_file(scratch / "empty").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_file(scratch / "abc").value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // (2 << 20) + 5 is 2,097,157 bytes. Hashing the same bytes in one update gives the digest that
  // the chunked file read must reproduce.
  Sha256 incremental;
  incremental.update(std::string((2 << 20) + 5, 'x'));
  EXPECT_EQ(sha256_file(scratch / "big").value(), incremental.finish());

  auto missing = sha256_file(scratch / "missing");
  ASSERT_FALSE(missing);
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
  EXPECT_EQ(missing.error(), "Cannot open ZIP: " + vk::platform::os_error_text(2));
  auto folder = sha256_file(scratch.path());
  ASSERT_FALSE(folder);
#ifdef _WIN32
  // A folder does not open for reading at all on Windows: ERROR_ACCESS_DENIED.
  EXPECT_EQ(folder.error(), "Cannot open ZIP: " + vk::platform::os_error_text(5));
#else
  // Here the folder opens, but its first read fails, so the message says "Cannot read" rather than
  // "Cannot open".
  EXPECT_EQ(folder.error(), "Cannot read ZIP: Is a directory (os error 21)");
#endif
}

TEST(PartialDownloadGuard, DeletesWhileArmedAndKeepsOnceDisarmed) {
  vk::testing::ScratchDir scratch;
  const auto partial = scratch / "a.zip.part";
  vk::testing::write_text(partial, "half");
  {
    // Armed and going out of scope, the guard removes the file it was given.
    PartialDownloadGuard guard(partial, true);
  }
  EXPECT_FALSE(std::filesystem::exists(partial));

  vk::testing::write_text(partial, "whole");
  {
    PartialDownloadGuard guard(partial, true);
    // After disarm() the guard's scope ends without removing the file.
    guard.disarm();
  }
  EXPECT_TRUE(std::filesystem::exists(partial));

  // Cleaning up a file that never existed counts as success and leaves the guard disarmed.
  PartialDownloadGuard gone(scratch / "never-created.part", true);
  EXPECT_TRUE(gone.clean_up());
  EXPECT_FALSE(gone.armed());
}

TEST(PartialDownloadGuard, ReportsAFileItCannotDeleteAndDisarms) {
  // A non-empty folder in the file's place cannot be unlinked, even by root.
  vk::testing::ScratchDir scratch;
  const auto partial = scratch / "a.zip.part";
  std::filesystem::create_directory(partial);
  vk::testing::write_text(partial / "inside", "x");
  PartialDownloadGuard guard(partial, true);
  auto cleaned = guard.clean_up();
  ASSERT_FALSE(cleaned);
  EXPECT_EQ(cleaned.error(), "Could not remove partial download");
  // A failed clean_up still disarms the guard, so a second clean_up succeeds at once without
  // touching the folder.
  EXPECT_FALSE(guard.armed());
  EXPECT_TRUE(guard.clean_up());
}

}  // namespace
}  // namespace vk
