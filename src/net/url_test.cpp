/*
 * Checks parse_url against node's URL class and then pins down individual fields, host kinds,
 * default-port dropping, the bidi rule and UTF-8 rejection. The inputs are a JSON corpus file
 * followed by a generated cross-product of forms. components turns each result into the same
 * eight-element array the oracle returns, so plain JSON equality compares them. browser_answers
 * must return exactly one answer per input, in input order.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/json.h"
#include "testing/scratch_dir.h"
#ifdef _WIN32
#include "testing/linux_side.h"
#endif

namespace vk::net {
namespace {

/// The eight components a browser's URL object shows, or null for a parse failure.
Json components(std::string_view input) {
  auto url = parse_url(input);
  if (!url) return nullptr;
  const std::string search = url->query && !url->query->empty() ? "?" + *url->query : "";
  const std::string hash = url->fragment && !url->fragment->empty() ? "#" + *url->fragment : "";
  const std::string port = url->port ? std::to_string(*url->port) : "";
  return Json::array({url->scheme, url->username, url->password, url->host, port, url->path, search, hash});
}

Json load_json(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

/// Every combination of a few scheme, separator, credential, host, port and tail forms: the
/// interactions (a backslash after a port, credentials before an IPv6 host...) are where
/// parsers drift apart.
std::vector<std::string> generated_corpus() {
  // Here 5 schemes, 4 separators, 3 credentials, 16 hosts, 6 ports and 4 tails make 23040 inputs.
  const std::vector<std::string> schemes = {"https", "HTTPS", "http", "file", "foo"};
  // The third separator is a colon followed by two backslashes once the C++ escapes are undone.
  const std::vector<std::string> separators = {"://", ":", ":\\\\", ":///"};
  const std::vector<std::string> credentials = {"", "u:p@", "@"};
  const std::vector<std::string> hosts = {"storage.varkhold.localhost", "Storage.Varkhold.LOCALHOST.", "a%2Eb", "bücher.de",
                                          "xn--bcher-kva.de", "0x7f.1", "017700000001", "1.2.3.4.", "[::1]",
                                          "[1:0:0:0:2:0:0:3]", "", "%zz", "a b", "C|", "ab--c", "1.2.3.256"};
  const std::vector<std::string> ports = {"", ":443", ":", ":80", ":65536", ":x"};
  const std::vector<std::string> tails = {"", "/a/../b?q#f", "\\x/%2e/", "?a'b#c d"};
  std::vector<std::string> corpus;
  // The loop nesting fixes the order of the corpus, and that order must match the answers index by
  // index.
  for (const auto& scheme : schemes)
    for (const auto& separator : separators)
      for (const auto& credential : credentials)
        for (const auto& host : hosts)
          for (const auto& port : ports)
            for (const auto& tail : tails) corpus.push_back(scheme + separator + credential + host + port + tail);
  return corpus;
}

/// What the browser URL class (node's) makes of each input, from testdata/url_oracle.js; on
/// Windows node runs on the Linux side of the machine.
Json browser_answers(const Json& inputs) {
#ifdef _WIN32
  return testing::LinuxSide::ask_once({{"op", "url_oracle"}, {"inputs", inputs}}).at("results");
#else
  const std::filesystem::path testdata = VK_URL_TESTDATA;
  vk::testing::ScratchDir scratch;
  {
    std::ofstream out(scratch / "inputs.json");
    out << inputs.dump();
  }
  // node's standard output is redirected into expected.json, which load_json then parses.
  const std::string command = "node '" + (testdata / "url_oracle.js").string() + "' '" +
                              (scratch / "inputs.json").string() + "' > '" + (scratch / "expected.json").string() + "'";
  // Any nonzero exit status is reported as node being absent.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("node must be installed (scripts/bootstrap installs it)");
  return load_json(scratch / "expected.json");
#endif
}

TEST(UrlParser, AgreesWithTheBrowserUrlClassOnTheWholeCorpus) {
  const std::filesystem::path testdata = VK_URL_TESTDATA;
  Json inputs = load_json(testdata / "url_corpus.json");
  for (const auto& generated : generated_corpus()) inputs.push_back(generated);

  const Json expected = browser_answers(inputs);
  // Stopping here on a size mismatch keeps expected[i] in range in the loop below.
  ASSERT_EQ(expected.size(), inputs.size());

  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string input = inputs[i].get<std::string>();
    const Json ours = components(input);
    if (ours != expected[i]) {
      // Only the first 40 mismatches are printed, but every one is counted for the final check.
      if (++mismatches <= 40) {
        ADD_FAILURE() << "input " << Json(input).dump() << "\n  ours:    " << ours.dump()
                      << "\n  browser: " << expected[i].dump();
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << inputs.size() << " inputs";
}

TEST(UrlParser, KeepsTheValidatedPartsSeparate) {
  // The path traces as "/a/./b/../c%2Fd": "." is dropped and "b/.." cancels, which leaves
  // "/a/c%2Fd". The encoded slash stays undecoded inside one segment.
  auto url = parse_url("HTTPS://User:Pw@Storage.Example.COM:8443/a/./b/../c%2Fd?X-Sig=a%2Fb&t=1#frag");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->password, "Pw");
  EXPECT_EQ(url->host_kind, HostKind::domain);
  EXPECT_EQ(url->host, "storage.example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/c%2Fd");
  EXPECT_EQ(url->query, "X-Sig=a%2Fb&t=1");
  EXPECT_EQ(url->fragment, "frag");
  EXPECT_EQ(url->href(), "https://User:Pw@storage.example.com:8443/a/c%2Fd?X-Sig=a%2Fb&t=1#frag");
  EXPECT_EQ(url->effective_port(), 8443);
}

TEST(UrlParser, DropsTheDefaultPortAndTellsHostKinds) {
  struct Case {
    std::string_view input;
    HostKind kind;
    std::string_view host;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"https://h:443/", HostKind::domain, "h", std::nullopt},
      {"http://h:443/", HostKind::domain, "h", 443},
      {"https://0x7f.1/", HostKind::ipv4, "127.0.0.1", std::nullopt},
      {"https://[0:0::1]/", HostKind::ipv6, "[::1]", std::nullopt},
      {"file:///x", HostKind::empty, "", std::nullopt},
      {"mailto:x@y", HostKind::none, "", std::nullopt},
      {"foo://Ab%41/", HostKind::opaque, "Ab%41", std::nullopt},
  };
  for (const Case& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->host_kind, c.kind) << c.input;
    EXPECT_EQ(url->host, c.host) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
  }
  // With no port given, effective_port falls back to the scheme default.
  EXPECT_EQ(parse_url("https://h/")->effective_port(), 443);
}

// A label made only of Arabic-Indic digits makes a bidi domain name, and such a label may not
// start with a digit of that class; Node's own IDNA code lets it through, so these cases stay
// out of the differential corpus.
TEST(UrlParser, AppliesTheBidiRuleToArabicDigitLabels) {
  EXPECT_FALSE(parse_url("https://\u0661.a/"));
  EXPECT_FALSE(parse_url("https://a.\u0661/"));
  // With an Arabic letter first, the label no longer starts with a digit, so it is accepted.
  EXPECT_TRUE(parse_url("https://\u0627\u0661.a/"));
}

TEST(UrlParser, RefusesInvalidUtf8) {
  // These are a byte that never occurs in UTF-8, an overlong encoding of '/', and an encoded
  // UTF-16 surrogate.
  EXPECT_FALSE(parse_url("https://h/\xff"));
  EXPECT_FALSE(parse_url("https://h/\xc0\xaf"));
  EXPECT_FALSE(parse_url("https://h/\xed\xa0\x80"));
}

}  // namespace
}  // namespace vk::net
