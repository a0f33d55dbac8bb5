/*
 * Tests the pure update rules one table at a time. updater_configured is checked against
 * variations of one good section, and check_endpoint_url against lists of accepted and refused
 * URLs. SemanticVersion is checked against an ascending chain and a list of malformed texts, and
 * is_acceptable against variations of one good record. cut_to_scalar_values is checked with ASCII
 * and multibyte text. Each table case starts from a fresh copy of its good input and changes one
 * thing, so a failure points at a single rule.
 */
#include "launcher_updater/update_policy.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

// A key that passes the section rule as shipped. Some cases add characters around it or after it;
// the length cases replace it with runs of 'A'.
const std::string kKey = "UldTa2V5IGJhc2U2NCB0ZXh0IG9mIGEgbWluaXNpZ24gcHVibGljIGtleQ==";

// The baseline that every configuration case changes: one https endpoint, requireSignedVersion
// true, no dangerous or downgrade switch, and kKey set as pubkey after parsing. The extra
// installMode key does not stop the section from being configured.
Json good_section() {
  Json section = Json::parse(R"({"endpoints": ["https://releases.example/channels/x/latest.json"],
                                  "requireSignedVersion": true, "installMode": "passive"})");
  section["pubkey"] = kKey;
  return section;
}

TEST(UpdaterConfiguration, FollowsTheRuleForEveryKeyAndForm) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    bool configured;
  };
  // The key is refused at 31 characters and at 8193, and accepted at 32. A single bad or
  // non-string endpoint refuses the whole list, and so does an empty list.
  const std::vector<Case> cases = {
      {"as shipped", [](Json&) {}, true},
      {"switches present and false", [](Json& s) {
         // Switches that are present but false still allow updates. The null insecure-transport
         // case shows that only false counts as off.
         s["allowDowngrades"] = false;
         s["dangerous-accept-invalid-certs"] = false;
       }, true},
      {"https endpoint with port and query", [](Json& s) { s["endpoints"] = {"https://h:8443/c?x=1"}; }, true},
      {"not an object", [](Json& s) { s = Json::array({s}); }, false},
      {"requireSignedVersion missing", [](Json& s) { s.erase("requireSignedVersion"); }, false},
      {"requireSignedVersion false", [](Json& s) { s["requireSignedVersion"] = false; }, false},
      {"requireSignedVersion a string", [](Json& s) { s["requireSignedVersion"] = "true"; }, false},
      {"only the dashed spelling", [](Json& s) {
         // Only the camelCase key satisfies the rule, so the dashed spelling alone counts as
         // requireSignedVersion missing. Dashed downgrade and dangerous switches, by contrast, do
         // refuse.
         s.erase("requireSignedVersion");
         s["require-signed-version"] = true;
       }, false},
      {"key missing", [](Json& s) { s.erase("pubkey"); }, false},
      {"key of 31 characters", [](Json& s) { s["pubkey"] = std::string(31, 'A'); }, false},
      {"key of 32 characters", [](Json& s) { s["pubkey"] = std::string(32, 'A'); }, true},
      {"key of 8193 characters", [](Json& s) { s["pubkey"] = std::string(8193, 'A'); }, false},
      {"key with a leading space", [](Json& s) { s["pubkey"] = " " + kKey; }, false},
      {"key with a trailing newline", [](Json& s) { s["pubkey"] = kKey + "\n"; }, false},
      {"key outside the alphabet", [](Json& s) { s["pubkey"] = kKey + "-_"; }, false},
      {"allowDowngrades true", [](Json& s) { s["allowDowngrades"] = true; }, false},
      {"allow-downgrades true", [](Json& s) { s["allow-downgrades"] = true; }, false},
      {"insecure transport null", [](Json& s) { s["dangerousInsecureTransportProtocol"] = nullptr; }, false},
      {"invalid hostnames accepted", [](Json& s) { s["dangerous-accept-invalid-hostnames"] = true; }, false},
      {"http endpoint", [](Json& s) { s["endpoints"] = {"http://releases.example/latest.json"}; }, false},
      {"no endpoints", [](Json& s) { s["endpoints"] = Json::array(); }, false},
      {"one bad endpoint among good", [](Json& s) { s["endpoints"].push_back("https://u:p@h/x"); }, false},
      {"endpoint not a string", [](Json& s) { s["endpoints"] = {42}; }, false},
  };
  for (const auto& c : cases) {
    // A fresh section per case, so one case's change never leaks into the next.
    Json section = good_section();
    c.change(section);
    EXPECT_EQ(updater_configured(section), c.configured) << c.what;
  }
}

TEST(EndpointRule, AcceptsAnyHttpsHostAndRefusesTheRest) {
  // A port, a query, an IP host and a bare root path are all allowed.
  for (const char* good : {"https://releases.example/latest.json", "https://127.0.0.1:9999/a?b=c", "https://x/"}) {
    EXPECT_TRUE(check_endpoint_url(good).has_value()) << good;
  }
  // Refused: plain http, any user or password part, a fragment, white space before, after or
  // inside the URL, bytes above ASCII, a relative path and another scheme.
  for (const char* bad : {"http://releases.example/x", "https://user@h/x", "https://:pw@h/x", "https://h/x#frag",
                          " https://h/x", "https://h/x\n", "https://h/a b", "https://h/\xC2\xA0", "/relative",
                          "file:///x", "https://h/\xFF"}) {
    EXPECT_FALSE(check_endpoint_url(bad).has_value()) << bad;
  }
}

TEST(SemanticVersion, OrdersByNumbersThenPreReleaseThenBuild) {
  // Each is strictly greater than the one before.
  const std::vector<const char*> ascending = {
      "0.9.99",        "1.0.0-0",       "1.0.0-2",        "1.0.0-10",    "1.0.0-alpha",     "1.0.0-alpha.1",
      "1.0.0-alpha.beta", "1.0.0-beta",  "1.0.0-beta.2",   "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
      "1.0.0+1",       "1.0.0+2",       "1.0.0+10",       "1.0.0+a",     "1.0.8",           "1.0.10",
      "1.1.0",         "2.0.0",         "18446744073709551615.0.0"};
  // Each neighbouring pair is checked in both directions. ASSERT skips the comparisons of a pair
  // that failed to parse. The chain shows that numeric identifiers compare as numbers (2 < 10) and
  // rank below alphanumeric ones, and that a longer identifier list with an equal prefix ranks
  // higher (alpha < alpha.1). It also shows that build metadata is compared the same way (+2 < +10
  // < +a), and that the last entry is the largest uint64.
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    const auto lower = SemanticVersion::parse(ascending[i - 1]);
    const auto higher = SemanticVersion::parse(ascending[i]);
    ASSERT_TRUE(lower && higher) << ascending[i - 1] << " / " << ascending[i];
    EXPECT_LT(*lower, *higher) << ascending[i - 1] << " < " << ascending[i];
    EXPECT_GT(*higher, *lower) << ascending[i] << " > " << ascending[i - 1];
  }
  // Equality goes through the full ordering, so the build metadata must match as well.
  EXPECT_EQ(*SemanticVersion::parse("1.2.3-x+b"), *SemanticVersion::parse("1.2.3-x+b"));
}

TEST(SemanticVersion, RefusesMalformedText) {
  // Refused: other than three numbers, leading zeros in a number or a numeric pre-release
  // identifier, an empty part or identifier, an underscore, a prefix, surrounding spaces, one past
  // the uint64 maximum, a sign and a letter in a number.
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+", "1.0.0-01",
                          "1.0.0-a..b", "1.0.0+a_b", "v1.0.0", " 1.0.0", "1.0.0 ", "18446744073709551616.0.0",
                          "-1.0.0", "1.0.x"}) {
    EXPECT_FALSE(SemanticVersion::parse(bad).has_value()) << bad;
  }
  // Leading zeros and hyphens are allowed inside build identifiers.
  EXPECT_TRUE(SemanticVersion::parse("1.0.0+001.sha-5114f85").has_value());
}

TEST(Acceptance, NeedsANewerVersionAnHttpsUrlAndASignatureOfSaneLength) {
  // Offers 1.1.0 with an https URL and a three-byte signature; each case changes one field or the
  // running version.
  const UpdateRecord good{"1.1.0", std::nullopt, "https://releases.example/i", "sig", 0};
  EXPECT_TRUE(is_acceptable("1.0.8", good));
  struct Case {
    const char* what;
    std::string running;
    UpdateRecord update;
    bool acceptable;
  };
  auto with = [&](auto change) {
    UpdateRecord u = good;
    change(u);
    return u;
  };
  // A running pre-release accepts its release, and build metadata alone makes a version strictly
  // newer. An unparsable version on either side refuses, and the signature bounds 1 and 16384 are
  // inclusive.
  const std::vector<Case> cases = {
      {"same version", "1.1.0", good, false},
      {"older version", "1.2.0", good, false},
      {"pre-release of the running version", "1.1.0", with([](auto& u) { u.version = "1.1.0-rc.1"; }), false},
      {"release after its pre-release", "1.1.0-rc.1", good, true},
      {"build metadata breaks a tie", "1.1.0", with([](auto& u) { u.version = "1.1.0+2"; }), true},
      {"running version unparsable", "dev", good, false},
      {"offered version unparsable", "1.0.8", with([](auto& u) { u.version = "1.1"; }), false},
      {"http download", "1.0.8", with([](auto& u) { u.download_url = "http://releases.example/i"; }), false},
      {"empty signature", "1.0.8", with([](auto& u) { u.signature.clear(); }), false},
      {"signature of 16384 bytes", "1.0.8", with([](auto& u) { u.signature.assign(16384, 's'); }), true},
      {"signature of 16385 bytes", "1.0.8", with([](auto& u) { u.signature.assign(16385, 's'); }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_acceptable(c.running, c.update), c.acceptable) << c.what;
}

TEST(ReleaseNotes, AreCutAtScalarValuesNotBytes) {
  // A limit above the length keeps the whole text; a limit of 2 keeps "ab".
  EXPECT_EQ(cut_to_scalar_values("abc", 5), "abc");
  EXPECT_EQ(cut_to_scalar_values("abc", 2), "ab");
  // "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes): one scalar value each.
  EXPECT_EQ(cut_to_scalar_values("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x", 3), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Empty text with a limit of zero gives empty text.
  EXPECT_EQ(cut_to_scalar_values("", 0), "");
}

}  // namespace
}  // namespace vk
