/*
 * Checks HttpClient end to end against a local TLS server. Each test builds a Fixture whose
 * handler scripts what the server sends on each connection, while the client reaches kHost through
 * a connect-to entry and trusts the test CA written into a scratch directory. body_of drains a
 * response through read_some and keeps the bytes that arrived before any failure, so a test can
 * check both the body and how it ended. The tests cover reported lengths, the exact target and
 * headers sent, status lines without redirects, short and broken bodies, resuming with a range
 * request through the resumable_body helpers, cancellation, trust, time-outs and the in-memory
 * read limit.
 */
#include "net/http.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <thread>

#include "net/resumable_body.h"
#include "testing/scratch_dir.h"
#include "testing/tls_test_server.h"
#include "testing/wine.h"

namespace vk::net {
namespace {

using namespace std::chrono_literals;
using vk::testing::TlsConnection;
using vk::testing::TlsTestServer;

// The host every test URL names; the certificates are made for it, and each client maps it to the
// local server through a connect-to entry.
constexpr std::string_view kHost = "files.test.localhost";

const vk::testing::TestCertificates& certificates() {
  // A function-local static: one set of certificates is made on first use and shared by every test
  // in the process, so a test that needs an unrelated CA has to make its own.
  static const auto made = vk::testing::TestCertificates::make(kHost);
  return made;
}

/// A server, a client that trusts it and reaches it by name, and the URL of a path on it.
struct Fixture {
  // The server starts with the shared certificates before the body runs; the client can only be
  // created once the CA file exists, which is why it is held in an optional.
  explicit Fixture(TlsTestServer::Handler handler, std::chrono::milliseconds timeout = 30s)
      : server(certificates(), std::move(handler)) {
    // scratch is declared before server, so it is already constructed here even though only server
    // appears in the initializer list.
    vk::testing::write_text(scratch / "ca.pem", certificates().ca_pem);
    // The server's connect-to entry sends kHost to the local listener, and the CA file adds the
    // test CA to what the client trusts.
    NetworkOverrides overrides{{server.connect_to(kHost)}, scratch / "ca.pem"};
    // value() throws if creation fails, which ends the test inside the constructor; the
    // slow-server tests pass a shorter total_timeout.
    client.emplace(HttpClient::create({.total_timeout = timeout}, overrides).value());
  }

  Url url(std::string_view path_and_query) const {
    return parse_url(fmt::format("https://{}{}", kHost, path_and_query)).value();
  }

  // Members are destroyed in reverse order: the client first, then the server, then the scratch
  // directory holding the CA file.
  vk::testing::ScratchDir scratch;
  TlsTestServer server;
  std::optional<HttpClient> client;
};

// Reads until read_some reports the end (0 bytes) or an error. On an error the bytes read so far
// are still returned and, if asked, the error is stored in *ending. On a clean end *ending is left
// untouched, so callers pass a default-constructed HttpResult<void>, which holds success.
std::string body_of(HttpResponse& response, HttpResult<void>* ending = nullptr) {
  std::string body;
  // 4 KiB reads, so a 3,000,000-byte body takes at least 733 calls.
  std::vector<std::byte> buffer(4096);
  while (true) {
    auto n = response.read_some(buffer);
    if (!n) {
      if (ending) *ending = std::unexpected(n.error());
      return body;
    }
    if (*n == 0) return body;
    body.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  // Example: i = 0 gives 'a', i = 1 gives 'h' (7 % 26), and i = 251 gives 'q' ((1757 + 1) % 26 =
  // 16). The i / 251 term shifts the sequence every 251 bytes, so the text does not simply repeat
  // every 26 bytes.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

TEST(HttpClient, StreamsABodyWithItsExactLength) {
  // 3,000,000 bytes with an exact Content-Length: the body must arrive complete, and received()
  // must equal its length.
  const std::string payload = pattern(3'000'000);
  Fixture f([&](TlsConnection& c) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", payload.size())});
    c.send(payload);
  });
  auto response = f.client->get(f.url("/a.zip"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status(), 200u);
  EXPECT_EQ(response->status_line(), "200 OK");
  EXPECT_EQ(response->content_length(), payload.size());
  HttpResult<void> ending;
  EXPECT_EQ(body_of(*response, &ending), payload);
  // ending is only overwritten on failure, so if it still holds success, read_some reached a clean
  // end.
  EXPECT_TRUE(ending);
  EXPECT_EQ(response->received(), payload.size());
}

TEST(HttpClient, ReportsNoLengthForCloseDelimitedAndChunkedBodies) {
  Fixture f([](TlsConnection& c) {
    if (c.target() == "/chunked") {
      c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
      // Two chunks of 5 and 6 bytes (sizes in hex), then the zero-sized last chunk; the client
      // must strip the framing and return "hello world".
      c.send("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    } else {
      // No Content-Length and no chunking: the body runs until the server closes.
      c.send_head(200, "OK", {});
      c.send("until the end");
    }
  });
  for (const auto& [path, expected] : {std::pair{"/chunked", "hello world"}, std::pair{"/close", "until the end"}}) {
    auto response = f.client->get(f.url(path));
    ASSERT_TRUE(response) << response.error().message;
    // Neither framing announces a length, so content_length() must be empty for both.
    EXPECT_EQ(response->content_length(), std::nullopt) << path;
    EXPECT_EQ(body_of(*response), expected) << path;
  }
}

TEST(HttpClient, SendsThePartsOfTheParsedUrlAndNothingOfItsOwn) {
  std::promise<std::pair<std::string, std::vector<std::string>>> seen;
  Fixture f([&](TlsConnection& c) {
    seen.set_value({c.target(), c.header_lines()});
    c.send_head(204, "No Content", {});
  });
  // The URL carries a percent-encoded space, dot segments, an encoded slash in the query and a '|'
  // and an apostrophe; parse_url resolves all of them before any request is made.
  auto response = f.client->get(f.url("/varkhold-downloads/a%20b/./c/../d.zip?X-Sig=ab%2Fcd&e=|'"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status_line(), "204 No Content");
  auto [target, headers] = seen.get_future().get();
  // "./" and "c/../" are gone, %20 and %2F pass through as typed, '|' stays raw, and the
  // apostrophe becomes %27 because https takes the special query set.
  EXPECT_EQ(target, "/varkhold-downloads/a%20b/d.zip?X-Sig=ab%2Fcd&e=|%27");
  // The Host header is exactly the host name, with no port.
  EXPECT_NE(std::find(headers.begin(), headers.end(), fmt::format("Host: {}", kHost)), headers.end());
  // The client must add none of these headers on its own.
  for (const auto& header : headers) {
    EXPECT_FALSE(header.starts_with("User-Agent")) << header;
    EXPECT_FALSE(header.starts_with("Accept-Encoding")) << header;
    EXPECT_FALSE(header.starts_with("Authorization")) << header;
  }
}

TEST(HttpClient, NeverFollowsARedirectAndNamesEveryStatus) {
  Fixture f([](TlsConnection& c) {
    // A 302 with a Location elsewhere: the client must return it as it is, not follow it.
    if (c.target() == "/moved") c.send_head(302, "Found", {"Location: https://elsewhere.test.localhost/x", "Content-Length: 0"});
    if (c.target() == "/missing") c.send_head(404, "Whatever The Server Says", {"Content-Length: 0"});
    if (c.target() == "/odd") c.send_head(599, "Odd", {"Content-Length: 0"});
  });
  // The status line comes from the client's own table, not from the server's reason phrase: 404
  // reads "Not Found" whatever the server sent, and a code the table lacks, such as 599, reads
  // "<unknown status code>".
  const std::pair<const char*, const char*> cases[] = {
      {"/moved", "302 Found"}, {"/missing", "404 Not Found"}, {"/odd", "599 <unknown status code>"}};
  for (const auto& [path, line] : cases) {
    auto response = f.client->get(f.url(path));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status_line(), line);
  }
  // Exactly three requests reached the server, so the 302 was not followed.
  EXPECT_EQ(f.server.requests(), 3);
}

TEST(HttpClient, EndsAShortBodyClosedInGoodOrderAndFailsABrokenOne) {
  Fixture f([](TlsConnection& c) {
    // Promises 1000 bytes and sends 400, then either closes in good order (/short) or resets
    // (/reset).
    c.send_head(200, "OK", {"Content-Length: 1000"});
    c.send(std::string(400, 'x'));
    if (c.target() == "/short") c.close_cleanly();
    if (c.target() == "/reset") {
      std::this_thread::sleep_for(100ms);  // let the client take the bytes sent so far
      c.reset();
    }
  });
  {
    // The reset case comes first, so it still runs under Wine, where the GTEST_SKIP below ends the
    // test before the clean-close case.
    auto response = f.client->get(f.url("/reset"));
    ASSERT_TRUE(response);
    HttpResult<void> ending;
    body_of(*response, &ending);
    // A reset in the middle of the body must be a failure with a non-empty message.
    ASSERT_FALSE(ending);
    EXPECT_EQ(ending.error().kind, HttpError::Kind::failed);
    EXPECT_FALSE(ending.error().message.empty());
  }
  if (vk::testing::running_under_wine()) {
    GTEST_SKIP() << "under Wine, curl over Schannel reports a body cut short by close_notify as a receive "
                    "failure, not as the end of the connection; left to Windows";
  }
  {
    auto response = f.client->get(f.url("/short"));
    ASSERT_TRUE(response);
    HttpResult<void> ending;
    // A clean close after 400 of 1000 promised bytes ends the body without an error; the shortfall
    // only shows when received() is compared with content_length().
    EXPECT_EQ(body_of(*response, &ending).size(), 400u);
    EXPECT_TRUE(ending) << ending.error().message;
    EXPECT_EQ(response->received(), 400u);
    EXPECT_EQ(response->content_length(), 1000u);
  }
}

TEST(HttpClient, ResumesABrokenBodyWithARangeRequest) {
  const std::string payload = pattern(300'000);
  // The first response is cut after 120,000 of 300,000 bytes, so the second request must fetch the
  // remaining 180,000.
  constexpr std::size_t kBreakAt = 120'000;
  std::promise<std::vector<std::string>> resumed_with;
  Fixture f([&](TlsConnection& c) {
    const auto& headers = c.header_lines();
    // A request without Range gets the full 200 response cut short; one with Range gets the rest
    // as a 206.
    const auto range = std::find_if(headers.begin(), headers.end(), [](const std::string& h) { return h.starts_with("Range: "); });
    if (range == headers.end()) {
      c.send_head(200, "OK", {fmt::format("Content-Length: {}", payload.size()), "ETag: \"v1\""});
      c.send(std::string_view(payload).substr(0, kBreakAt));
      std::this_thread::sleep_for(100ms);  // let the client take the bytes sent so far
      c.reset();
      return;
    }
    resumed_with.set_value(headers);
    // Example: "Range: bytes=120000-" gives 120000, because stoul stops at the '-'.
    const std::size_t from = std::stoul(range->substr(std::string_view("Range: bytes=").size()));
    // For 120000 this sends Content-Range bytes 120000-299999/300000 and Content-Length 180000
    // with the same ETag, which is exactly what continues_at checks.
    c.send_head(206, "Partial Content",
                {fmt::format("Content-Range: bytes {}-{}/{}", from, payload.size() - 1, payload.size()),
                 fmt::format("Content-Length: {}", payload.size() - from), "ETag: \"v1\""});
    c.send(std::string_view(payload).substr(from));
  });
  auto first = f.client->get(f.url("/season.zip"));
  ASSERT_TRUE(first) << first.error().message;
  HttpResult<void> ending;
  std::string body = body_of(*first, &ending);
  ASSERT_FALSE(ending);
  ASSERT_EQ(body.size(), kBreakAt);
  // The quoted ETag is a strong validator, so response_validator picks it.
  const auto validator = response_validator(*first);
  ASSERT_EQ(validator, "\"v1\"");

  // Default stop token; the range starts at the bytes already held and names the validator for
  // If-Range.
  auto rest = f.client->get(f.url("/season.zip"), {}, RangeRequest{body.size(), *validator});
  ASSERT_TRUE(rest) << rest.error().message;
  EXPECT_EQ(rest->status(), 206u);
  // From 120000, total 300000, validator "v1": the 206 must be exactly the rest of the same
  // object.
  EXPECT_TRUE(continues_at(*rest, body.size(), payload.size(), *validator));
  HttpResult<void> rest_ending;
  body += body_of(*rest, &rest_ending);
  EXPECT_TRUE(rest_ending);
  EXPECT_EQ(body, payload);
  const auto headers = resumed_with.get_future().get();
  // The client must have sent an open-ended Range from the break point and an If-Range carrying
  // the validator.
  for (const auto& expected : {fmt::format("Range: bytes={}-", kBreakAt), std::string("If-Range: \"v1\"")}) {
    EXPECT_NE(std::find(headers.begin(), headers.end(), expected), headers.end()) << expected;
  }
}

TEST(HttpClient, FailsAChunkedBodyCutShort) {
  Fixture f([](TlsConnection& c) {
    c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
    // One 10-byte chunk (hex a), then a clean close with no final zero-sized chunk.
    c.send("a\r\n0123456789\r\n");
    c.close_cleanly();
  });
  auto response = f.client->get(f.url("/"));
  ASSERT_TRUE(response);
  HttpResult<void> ending;
  // The received chunk's bytes are delivered, but the missing last chunk makes the end a failure
  // even though the TLS close was clean.
  EXPECT_EQ(body_of(*response, &ending), "0123456789");
  EXPECT_FALSE(ending);
}

TEST(HttpClient, CancelsAPendingRequestAtOnce) {
  // Without the cancel the request would end by its time-out, as a failure.
  Fixture f([](TlsConnection& c) { c.hang(); }, 20s);
  std::stop_source cancel;
  std::jthread canceller([&] {
    // Waits until the server holds the request, so the stop arrives while the request is pending.
    ASSERT_TRUE(f.server.wait_for_requests(1));
    cancel.request_stop();
  });
  auto response = f.client->get(f.url("/slow"), cancel.get_token());
  ASSERT_FALSE(response);
  // cancelled() must tell a cancel apart from a time-out or any other failure.
  EXPECT_TRUE(response.error().cancelled()) << response.error().message;
}

TEST(HttpClient, CancelsAWaitForTheNextChunk) {
  Fixture f(
      [](TlsConnection& c) {
        // Promises 100,000 bytes, sends 1,000, then stalls.
        c.send_head(200, "OK", {"Content-Length: 100000"});
        c.send(std::string(1000, 'x'));
        c.hang();
      },
      20s);
  std::stop_source cancel;
  auto response = f.client->get(f.url("/"), cancel.get_token());
  ASSERT_TRUE(response);
  std::vector<std::byte> buffer(64 * 1024);
  std::size_t got = 0;
  while (got < 1000) got += response->read_some(buffer, cancel.get_token()).value();
  std::jthread canceller([&] {
    // The 50 ms delay lets read_some start waiting before the stop is requested.
    std::this_thread::sleep_for(50ms);
    cancel.request_stop();
  });
  auto next = response->read_some(buffer, cancel.get_token());
  ASSERT_FALSE(next);
  EXPECT_TRUE(next.error().cancelled()) << next.error().message;
  // Already cancelled: no wait at all.
  EXPECT_TRUE(f.client->get(f.url("/"), cancel.get_token()).error().cancelled());
}

// Refused as untrusted: a failure of kind failed (not a cancel) whose message mentions a
// certificate in any letter case.
void expect_refused_as_untrusted(const HttpResult<HttpResponse>& response) {
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, HttpError::Kind::failed);
  // OpenSSL says "certificate", Schannel "Certificate…".
  std::string message = response.error().message;
  // Lower-cases byte by byte through unsigned char, so the search below ignores ASCII case.
  std::ranges::transform(message, message.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(message.find("certificate"), std::string::npos) << response.error().message;
}

TEST(HttpClient, RefusesAServerTheSystemDoesNotTrust) {
  if (vk::testing::running_under_wine()) {
    GTEST_SKIP() << "under Wine, Schannel's own check of the server's certificate (the system's store) accepts "
                    "one from an unknown CA; a transfer given its CAs is checked (the next test); left to Windows";
  }
  Fixture f([](TlsConnection& c) { c.send_head(200, "OK", {"Content-Length: 0"}); });
  // The system's CAs alone do not know the test CA.
  auto untrusting = HttpClient::create({}, {{f.server.connect_to(kHost)}, std::nullopt}).value();
  expect_refused_as_untrusted(untrusting.get(f.url("/")));
}

TEST(HttpClient, FailsWhenTheServerIsNotTrustedOrUnreachableOrTooSlow) {
  Fixture f([](TlsConnection& c) {
    if (c.target() == "/slow") c.hang();
    c.send_head(200, "OK", {"Content-Length: 0"});
  });
  {
    // A certificate from a CA other than the one the client is given.
    vk::testing::write_text(f.scratch / "other-ca.pem", vk::testing::TestCertificates::make(kHost).ca_pem);
    // The other CA is made for kHost but did not sign the server's certificate, so the client must
    // refuse the server.
    auto elsewhere = HttpClient::create({}, {{f.server.connect_to(kHost)}, f.scratch / "other-ca.pem"}).value();
    expect_refused_as_untrusted(elsewhere.get(f.url("/")));
  }
  {
    // A 300 ms limit against a server that hangs on /slow: the failure message must mention the
    // time-out.
    auto slow = HttpClient::create({.total_timeout = 300ms},
                                   {{f.server.connect_to(kHost)}, f.scratch / "ca.pem"})
                    .value();
    auto response = slow.get(f.url("/slow"));
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message.find("timed out"), std::string::npos) << response.error().message;
  }
  {
    // A port nobody listens on: the connection is refused.
    auto nowhere = HttpClient::create({}, {{fmt::format("{}:443:127.0.0.1:1", kHost)}, f.scratch / "ca.pem"}).value();
    auto response = nowhere.get(f.url("/"));
    ASSERT_FALSE(response);
    EXPECT_FALSE(response.error().message.empty());
  }
  // A CA file that does not exist makes client creation itself fail, before any request is made.
  EXPECT_FALSE(HttpClient::create({}, {{}, f.scratch / "missing.pem"}));
}

TEST(HttpClient, ReadsASmallBodyIntoMemoryWithinALimit) {
  Fixture f([](TlsConnection& c) {
    c.send_head(200, "OK", {"Content-Length: 11"});
    c.send("{\"a\":\"bcd\"}");
  });
  auto response = f.client->get(f.url("/latest.json"));
  ASSERT_TRUE(response);
  // The 11-byte body fits within the 1024-byte limit and comes back whole.
  EXPECT_EQ(response->read_to_end(1024).value(), "{\"a\":\"bcd\"}");
  auto again = f.client->get(f.url("/latest.json"));
  // The same body read with a 5-byte limit must fail, since its 11 bytes exceed it.
  EXPECT_FALSE(again->read_to_end(5));
}

}  // namespace
}  // namespace vk::net
