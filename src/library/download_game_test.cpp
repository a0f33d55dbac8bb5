// download_game against a real HTTPS server on loopback, reached by the storage host's name
// through the connect-to override and trusted through a CA made for the test.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <future>
#include <algorithm>
#include <map>

#include "base/sha256.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "testing/app_data_home.h"
#include "testing/bridge_process.h"
#include "testing/scratch_dir.h"
#include "testing/storage_host.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"
#include "testing/wine.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using testing::storage_certificates;
using testing::storage_host;
using namespace std::chrono_literals;
using testing::TlsConnection;

// Tests the download_game command and its companions cancel_game_download, pause_game_download and
// kept_game_download against a loopback TLS server whose answer is chosen by request path. The
// DownloadGame fixture maps paths, with the query stripped, to handlers. It points the command
// context at that server and a test CA, and keeps all app data under a scratch folder. Tests call
// commands in-process with t.call, on a separate thread with start so they can cancel or pause
// mid-transfer, or through a bridge child process. ResumedDownload adds a StoredObject that
// honours Range and If-Range and can break, hang or ignore ranges. Each test then checks the
// result, the progress events, the server's request count and which files remain under downloads
// and kept-downloads.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
  return text;
}

// Tests pass the result as expectedSha256; one test passes it uppercased and still expects
// success, so the command must compare digests without regard to case.
std::string sha256_of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values, which bytes such as 0x80 and above produce.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

/// A storage server whose answer depends on the request path, a data folder, and an in-process
/// command context that reaches the server.
class DownloadGame : public ::testing::Test {
 protected:
  using Route = std::function<void(TlsConnection&)>;

  // Members are built in declaration order, so routes_mutex and routes exist before the server
  // whose handler reads them. On destruction the server goes before routes.
  DownloadGame()
      : server(storage_certificates(), [this](TlsConnection& c) {
          // The handler is copied out under the lock and run after the lock is released. A handler
          // that hangs or waits on a future then blocks neither route() nor other connections.
          Route route;
          {
            std::lock_guard lock(routes_mutex);
            // When there is no '?', find returns npos and substr keeps the whole target. So both
            // "/s2.zip?X-Sig=abc" and "/s2.zip" match the route "/s2.zip".
            auto it = routes.find(c.target().substr(0, c.target().find('?')));
            if (it != routes.end()) route = it->second;
          }
          if (route) {
            route(c);
          } else {
            // Any path without a route gets an empty 404; the "/missing.zip" failure case relies
            // on this default.
            c.send_head(404, "Not Found", {"Content-Length: 0"});
          }
        }) {
    // Makes the command resolve its data folder under scratch/data, which is where downloads() and
    // the TestContext below look.
    testing::use_app_data_home(scratch / "data");
    // The CA goes to a file because the network settings take a CA path, not PEM text.
    testing::write_text(scratch / "ca.pem", storage_certificates().ca_pem);
    // The connect-to entry sends the storage host's name to the loopback server, so URLs keep the
    // real host name that the command's host check expects.
    t.context.network = {{server.connect_to(storage_host())}, scratch / "ca.pem"};
  }

  // Replaces any earlier handler for the same path. The lock is needed because server threads read
  // routes while a test may add one.
  void route(const std::string& path, Route handler) {
    std::lock_guard lock(routes_mutex);
    routes[path] = std::move(handler);
  }

  /// Serves `body` with an exact Content-Length at `path`.
  void serve(const std::string& path, std::string body) {
    route(path, [body = std::move(body)](TlsConnection& c) {
      // An exact Content-Length lets the client know the total, which is what makes intermediate
      // percent events possible.
      c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
      c.send(body);
    });
  }

  // Builds a URL without a port. The argument tests show that an explicit port such as :8443 makes
  // the URL invalid.
  std::string url(std::string_view path) const { return fmt::format("https://{}{}", storage_host(), path); }

  // With the default season 2 the published name is varkhold-season-2.zip, the default of
  // archive(). Passing std::nullopt as operation_id sends a JSON null, which progress events then
  // report as operation_id null.
  Json args(std::string_view path, std::string_view sha256, int season = 2,
            std::optional<std::string> operation_id = "op-1") const {
    Json a = {{"season", season}, {"url", url(path)}, {"expectedSha256", sha256}};
    a["operationId"] = operation_id ? Json(*operation_id) : Json(nullptr);
    return a;
  }

  fs::path downloads() const { return scratch / "data" / "com.varkhold.launcher" / "downloads"; }
  fs::path archive(std::string_view name = "varkhold-season-2.zip") const { return downloads() / name; }
  // The partial file sits beside the archive with ".part" appended; every failure test checks that
  // it is gone afterwards.
  fs::path partial(std::string_view name = "varkhold-season-2.zip") const {
    return downloads() / (std::string(name) + ".part");
  }

  /// Runs download_game on its own thread; the test can act while it runs.
  std::future<Result<Json>> start(Json arguments) {
    // std::launch::async forces a new thread, and the arguments are captured by value so they
    // outlive the caller's temporary. The returned future blocks in its destructor until the
    // command ends, so a test must cancel or release any download it started.
    return std::async(std::launch::async, [this, arguments] { return t.call("download_game", arguments); });
  }

  std::vector<Json> progress() const { return t.events.payloads(kGameDownloadProgress); }

  // Declaration order matters: scratch must exist before the server and t use paths under it, and
  // the server must stop before routes and its mutex are destroyed.
  testing::ScratchDir scratch;
  std::mutex routes_mutex;
  std::map<std::string, Route> routes;
  testing::TlsTestServer server;
  // This is the same folder the command uses through use_app_data_home, so state and files seen by
  // the test match the command's.
  testing::TestContext t{scratch / "data" / "com.varkhold.launcher"};
};

TEST_F(DownloadGame, PublishesAVerifiedArchiveAndReportsWholePercentSteps) {
  // 5,000,000 bytes is large enough to produce many whole-percent steps between the start and
  // completion events.
  const std::string body = pattern(5'000'000);
  serve("/varkhold-downloads/s2.zip", body);

  // The query string is dropped by the route lookup and the digest is uppercased, which together
  // show that signed URLs and either hex case are accepted.
  auto result = t.call("download_game", args("/varkhold-downloads/s2.zip?X-Sig=abc", upper(sha256_of(body))));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, archive().string());
  EXPECT_EQ(testing::read_text(archive()), body);
  // Publishing renames or replaces the partial file, so a successful run leaves no ".part" behind.
  EXPECT_FALSE(fs::exists(partial()));

  const auto events = progress();
  ASSERT_GE(events.size(), 3u);
  // The first event is sent before any response head, so both total and percent are still null.
  EXPECT_EQ(to_compact_text(events.front()),
            R"({"operation_id":"op-1","downloaded_bytes":0,"total_bytes":null,"percent":null})");
  EXPECT_EQ(to_compact_text(events.back()),
            R"({"operation_id":"op-1","downloaded_bytes":5000000,"total_bytes":5000000,"percent":100.0})");
  double last_whole = -1;
  std::uint64_t last_bytes = 0;
  // Skips the first and last events and checks only the in-body reports. Each must cross into a
  // new whole percent, stay at or below 99 so that 100.0 is reserved for publishing, and add
  // bytes. For example 1.2 followed by 1.9 fails, because the floor does not rise.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const double percent = events[i]["percent"].get<double>();
    EXPECT_GT(std::floor(percent), last_whole);
    EXPECT_LE(percent, 99.0);
    EXPECT_GT(events[i]["downloaded_bytes"].get<std::uint64_t>(), last_bytes);
    EXPECT_EQ(events[i]["total_bytes"], 5'000'000);
    last_whole = std::floor(percent);
    last_bytes = events[i]["downloaded_bytes"].get<std::uint64_t>();
  }
  // After publishing, the operation is gone: a late cancel changes nothing.
  EXPECT_EQ(t.call("cancel_game_download", {{"operationId", "op-1"}}), Result<Json>(false));
}

TEST_F(DownloadGame, WithoutALengthReportsOnlyStartAndCompletion) {
  const std::string body = pattern(300'000);
  route("/s3.zip", [&](TlsConnection& c) {
    // Chunked encoding gives the client no total, so it cannot compute percentages in between.
    c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
    for (std::size_t at = 0; at < body.size(); at += 100'000) {
      // Each chunk size is written in hex, so 100,000 appears as "186a0". Three chunks cover the
      // 300,000 bytes before the zero-length terminator.
      c.send(fmt::format("{:x}\r\n", 100'000) + body.substr(at, 100'000) + "\r\n");
    }
    c.send("0\r\n\r\n");
  });
  // Season 3 with no operation ID. The expected archive name below shows that season 3 maps to a
  // different file name than seasons 1 and 2.
  auto result = t.call("download_game", args("/s3.zip", sha256_of(body), 3, std::nullopt));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, archive("varkhold-test.zip").string());
  const auto events = progress();
  // Without a length only two events appear: the start with nulls and the completion with percent
  // 100.0, while total_bytes stays null.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(to_compact_text(events[0]), R"({"operation_id":null,"downloaded_bytes":0,"total_bytes":null,"percent":null})");
  EXPECT_EQ(to_compact_text(events[1]),
            R"({"operation_id":null,"downloaded_bytes":300000,"total_bytes":null,"percent":100.0})");
}

TEST_F(DownloadGame, FailuresLeaveNoPartialFileAndKeepThePublishedArchive) {
  const std::string body = pattern(200'000);
  serve("/ok.zip", body);
  route("/moved.zip", [](TlsConnection& c) {
    // The redirect points at a route that would succeed. The exact-request-count check below
    // proves it is not followed.
    c.send_head(302, "Found", {"Location: /ok.zip", "Content-Length: 0"});
  });
  route("/dropped.zip", [&](TlsConnection& c) {
    c.send_head(200, "OK", {"Content-Length: 200000"});
    c.send(body.substr(0, 100'000));
    // The pause lets the first 100,000 bytes reach the client before the reset, so the failure
    // happens mid-body rather than at connect.
    std::this_thread::sleep_for(100ms);
    c.reset();
  });
  route("/teapot.zip", [](TlsConnection& c) { c.send_head(418, "Short And Stout", {"Content-Length: 0"}); });
  // A pre-existing archive must survive each failure untouched, proving that publishing happens
  // only after verification.
  testing::write_text(archive(), "the archive published earlier");

  struct Case {
    std::string path;
    std::string sha256;
    std::string error;  // a prefix
  };
  const std::string good = sha256_of(body);
  const Case cases[] = {
      {"/moved.zip", good, "Download server returned HTTP 302 Found"},
      {"/missing.zip", good, "Download server returned HTTP 404 Not Found"},
      {"/teapot.zip", good, "Download server returned HTTP 418 I'm a teapot"},
      {"/dropped.zip", good, "Download interrupted: "},
      {"/ok.zip", std::string(64, 'a'), "SHA-256 verification failed. The file does not match."},
  };
  for (const Case& c : cases) {
    // Counting requests per case shows that each failure, including the reset body, costs exactly
    // one request.
    const int requests_before = server.requests();
    auto result = t.call("download_game", args(c.path, c.sha256));
    ASSERT_FALSE(result) << c.path;
    EXPECT_TRUE(result.error().starts_with(c.error)) << c.path << ": " << result.error();
    EXPECT_EQ(server.requests(), requests_before + 1) << c.path << ": a redirect is never followed";
    EXPECT_FALSE(fs::exists(partial())) << c.path;
    EXPECT_EQ(testing::read_text(archive()), "the archive published earlier") << c.path;
    // Every failure must release the single download slot, or the next case would be refused as
    // already in progress.
    EXPECT_FALSE(t.state.download_control.is_busy()) << c.path;
  }
}

TEST_F(DownloadGame, ABodyEndedInGoodOrderBeforeItsLengthIsIncomplete) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "under Wine, curl over Schannel reports a body cut short by close_notify as a receive "
                    "failure, not as the end of the connection; left to Windows";
  }
  const std::string body = pattern(1000);
  route("/short.zip", [&](TlsConnection& c) {
    c.send_head(200, "OK", {"Content-Length: 1000"});
    c.send(body.substr(0, 400));
    c.close_cleanly();
  });
  testing::write_text(archive(), "the archive published earlier");
  auto result = t.call("download_game", args("/short.zip", sha256_of(body)));
  ASSERT_FALSE(result);
  // The message reports received and announced bytes, here 400 of 1000.
  EXPECT_EQ(result.error(), "Incomplete download: 400/1000 bytes");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_EQ(testing::read_text(archive()), "the archive published earlier");
}

TEST_F(DownloadGame, NeverWritesThroughALinkAtThePartialName) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine makes no file links that it can open itself (it claims success and leaves a broken "
                    "entry); a Windows machine runs this case";
  }
  const std::string body = pattern(1000);
  serve("/ok.zip", body);
  testing::write_text(scratch / "elsewhere", "not the launcher's");
  fs::create_directories(downloads());
  // A symbolic link already sits at the partial name and points at a file outside the data folder.
  fs::create_symlink(scratch / "elsewhere", partial());

  auto result = t.call("download_game", args("/ok.zip", sha256_of(body)));
  ASSERT_FALSE(result);
#ifdef _WIN32
  // The expected error is the OS text for the given code, so the command must surface the open
  // failure as is.
  EXPECT_EQ(result.error(), platform::os_error_text(1921));  // ERROR_CANT_RESOLVE_FILENAME
#else
  EXPECT_EQ(result.error(), platform::os_error_text(ELOOP));
#endif
  // The link target keeps its content and no archive appears, so nothing was written through the
  // link.
  EXPECT_EQ(testing::read_text(scratch / "elsewhere"), "not the launcher's");
  EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(DownloadGame, RefusesBadArgumentsBeforeAnyTrafficOrRegistration) {
  struct Case {
    Json arguments;
    std::string error;
  };
  const std::string good(64, 'a');
  // Covers an unsupported season, a digest one character short, 63 hex characters plus a non-hex
  // one, plain http, a foreign host, an explicit port, leading whitespace and a malformed
  // operation ID.
  const Case cases[] = {
      {args("/a.zip", good, 4), "This season is not supported yet"},
      {args("/a.zip", std::string(63, 'a')), "Invalid expected SHA-256"},
      {args("/a.zip", std::string(63, 'a') + "x"), "Invalid expected SHA-256"},
      {{{"season", 2}, {"url", "http://" + storage_host() + "/a.zip"}, {"expectedSha256", good}},
       "Only HTTPS downloads are allowed"},
      {{{"season", 2}, {"url", "https://elsewhere.localhost/a.zip"}, {"expectedSha256", good}},
       "Untrusted download host"},
      {{{"season", 2}, {"url", "https://" + storage_host() + ":8443/a.zip"}, {"expectedSha256", good}},
       "Invalid download URL"},
      {{{"season", 2}, {"url", " " + url("/a.zip")}, {"expectedSha256", good}}, "Invalid download URL"},
      {args("/a.zip", good, 2, "not valid!"), "Invalid download operation ID"},
  };
  // A download in the slot is not disturbed by any of them.
  auto running = t.state.download_control.begin("running");
  ASSERT_TRUE(running);
  for (const Case& c : cases) {
    EXPECT_EQ(t.call("download_game", c.arguments), Result<Json>(fail(c.error))) << c.arguments.dump();
  }
  EXPECT_EQ(t.call("download_game", args("/a.zip", good)), Result<Json>(fail("A download is already in progress")));
  EXPECT_TRUE(t.state.download_control.is_busy());
  // No request, no progress event and not even a downloads folder: refusals happen before any
  // network or file work.
  EXPECT_EQ(server.requests(), 0);
  EXPECT_TRUE(progress().empty());
  EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(DownloadGame, WaitsForNothingWhileAnExclusiveOperationRunsOrTheStartCannotBeReported) {
  {
    // Holding an exclusive operation makes download_game fail at once with UPDATER_BUSY instead of
    // waiting; the block ends and releases it before the next step.
    auto exclusive = t.state.activity_gate.enter_exclusive();
    ASSERT_TRUE(exclusive);
    EXPECT_EQ(t.call("download_game", args("/a.zip", std::string(64, 'a'))), Result<Json>(fail("UPDATER_BUSY")));
  }
  // When the start event cannot be emitted, the command fails before sending a request, and leaves
  // the slot and activity gate as they were.
  t.events.refuse();
  EXPECT_EQ(t.call("download_game", args("/a.zip", std::string(64, 'a'))),
            Result<Json>(fail("Could not report download start")));
  EXPECT_FALSE(t.state.download_control.is_busy());
  EXPECT_EQ(t.state.activity_gate.active_operations(), 0u);
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(DownloadGame, CancelsAPendingRequestAndAStalledBody) {
  // "/pending.zip" never sends a head, and "/stalled.zip" sends 300,000 of 1,000,000 bytes and
  // then stops. Together they cover a cancel while waiting for the response and while waiting for
  // body bytes.
  route("/pending.zip", [](TlsConnection& c) { c.hang(); });
  route("/stalled.zip", [](TlsConnection& c) {
    c.send_head(200, "OK", {"Content-Length: 1000000"});
    c.send(std::string(300'000, 'x'));
    c.hang();
  });
  testing::write_text(archive(), "earlier");
  for (const std::string path : {"/pending.zip", "/stalled.zip"}) {
    const int requests_before = server.requests();
    auto download = start(args(path, std::string(64, 'a')));
    ASSERT_TRUE(server.wait_for_requests(requests_before + 1));
    if (path == "/stalled.zip") {
      // Wait until the partial file holds what was sent.
      for (int i = 0; i < 500 && !(fs::exists(partial()) && fs::file_size(partial()) == 300'000); ++i) {
        std::this_thread::sleep_for(10ms);
      }
      EXPECT_EQ(fs::file_size(partial()), 300'000u);
    }
    // The cancel returns true because "op-1" is the running download's ID.
    EXPECT_EQ(t.call("cancel_game_download", {{"operationId", "op-1"}}), Result<Json>(true));
    // The server never answers further: only the cancel can end the wait.
    ASSERT_EQ(download.wait_for(30s), std::future_status::ready) << path;
    // A cancel ends in DOWNLOAD_CANCELLED, removes the partial file and keeps the earlier archive.
    EXPECT_EQ(download.get(), Result<Json>(fail("DOWNLOAD_CANCELLED"))) << path;
    EXPECT_FALSE(fs::exists(partial())) << path;
    EXPECT_EQ(testing::read_text(archive()), "earlier") << path;
    EXPECT_FALSE(t.state.download_control.is_busy());
  }
}

/// Cancels the download from inside its own progress report of the last chunk: the whole body
/// has arrived and matches, but publishing has not happened yet.
class CancellingEvents final : public EventSink {
 public:
  explicit CancellingEvents(DownloadControl& control) : m_control(control) {}
  // The in-body reports stop at 99 percent and completion is exactly 100.0, so a value in [99,
  // 100) marks the last body report before publishing. Returning true keeps the emit from failing,
  // which would otherwise abort the start as another test shows.
  bool emit(std::string_view event, const Json& payload) override {
    if (event == kGameDownloadProgress && payload["percent"].is_number() && payload["percent"].get<double>() >= 99.0 &&
        payload["percent"].get<double>() < 100.0) {
      m_control.cancel("op-1");
    }
    return true;
  }

 private:
  // A reference to the caller's control, which must outlive this sink; here both live for one
  // test.
  DownloadControl& m_control;
};

TEST_F(DownloadGame, ACancelJustBeforePublishingWinsOverAMatchingDigest) {
  const std::string body = pattern(2'000'000);
  serve("/s2.zip", body);
  testing::write_text(archive(), "earlier");
  CancellingEvents events(t.state.download_control);
  // A context like t's but with CancellingEvents as the event sink, so the cancel is issued from
  // within the command's own progress reporting.
  CommandContext context{t.context.config, t.state, t.runtime, events, t.desktop, t.stores, t.context.network};
  std::promise<Result<Json>> answer;
  // registry.invoke reports through a callback; the promise turns that into a value the test can
  // wait on.
  t.registry.invoke("download_game", args("/s2.zip", sha256_of(body)), context,
                    [&](Result<Json> r) { answer.set_value(std::move(r)); });
  // Even though the digest would match, a cancel that arrives before publishing wins: nothing is
  // published and the partial file is removed.
  EXPECT_EQ(answer.get_future().get(), Result<Json>(fail("DOWNLOAD_CANCELLED")));
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_EQ(testing::read_text(archive()), "earlier");
}

TEST_F(DownloadGame, ASecondDownloadIsRefusedWhileTheFirstRunsOn) {
  const std::string body = pattern(100'000);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler waits on the shared future before answering, so the first download stays in the
  // slot until the test releases it. The shared future is captured by copy so each connection can
  // wait on it.
  route("/s1.zip", [&, released](TlsConnection& c) {
    released.wait();
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
    c.send(body);
  });
  auto first = start(args("/s1.zip", sha256_of(body), 1, "first"));
  ASSERT_TRUE(server.wait_for_requests(1));
  // The second call uses another season and operation ID and is still refused, because one slot
  // serves all downloads.
  EXPECT_EQ(t.call("download_game", args("/s1.zip", sha256_of(body), 3, "second")),
            Result<Json>(fail("A download is already in progress")));
  // Cancelling an ID that is not the running one returns false and leaves the first download
  // alone.
  EXPECT_EQ(t.call("cancel_game_download", {{"operationId", "second"}}), Result<Json>(false));
  release.set_value();
  EXPECT_EQ(first.get(), Result<Json>(archive("varkhold-season-1.zip").string()));
  // The refused call never reached the server; only the first request was made.
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(DownloadGame, TheBridgeProgramReachesTheStorageHostThroughItsDevOverrides) {
  const std::string body = pattern(1'500'000);
  serve("/varkhold-downloads/s2.zip", body);
  auto environment = testing::user_folders_environment(scratch / "bridge-data", scratch / "home");
  // In the bridge process these two environment variables do the job that t.context.network does
  // in-process: the connect-to mapping and the test CA file.
  environment["VARKHOLD_DEV_CONNECT_TO"] = server.connect_to(storage_host());
  environment["VARKHOLD_DEV_CA_FILE"] = platform::utf8_of(scratch / "ca.pem");
  testing::BridgeProcess bridge(environment);
  const Json answer = bridge.call("download_game", args("/varkhold-downloads/s2.zip", sha256_of(body)));
  const auto published = scratch / "bridge-data" / "com.varkhold.launcher" / "downloads" / "varkhold-season-2.zip";
  // Bridge answers wrap a success value under "ok", and its events carry the progress JSON under
  // "payload".
  EXPECT_EQ(answer["ok"], published.string()) << answer.dump();
  EXPECT_EQ(testing::read_text(published), body);
  const auto events = bridge.take_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["payload"]["percent"], 100.0);
}


/// An object on the storage host that honours Range and If-Range the way object storage does,
/// with the faults a real connection has: it can break off after some bytes, ignore ranges,
/// or be replaced. It counts the body bytes it sent.
struct StoredObject {
  // Guards every field below, because serve runs on server threads while the test reads
  // bytes_sent.
  std::mutex mutex;
  std::string body;
  // Kept quoted as an ETag is sent, and an If-Range header is compared with it byte for byte.
  std::string etag = "\"v1\"";
  bool ignore_ranges = false;
  /// Responses still to break off, and after how many body bytes each does.
  int breaks = 0;
  // Counted from where the response starts. With from at 2,000,000 and break_after at 300,000, the
  // response ends after offset 2,299,999.
  std::size_t break_after = 0;
  /// When set, a response stops after this many body bytes and hangs until the client leaves.
  std::optional<std::size_t> hang_after;
  /// Breaks end the connection in good order (short of the announced length) instead of a reset.
  bool close_early = false;
  // The total body bytes across all responses. Tests compare it with 4,000,000 to prove no byte is
  // sent twice.
  std::uint64_t sent = 0;
  std::vector<std::string> ranges;  ///< "Range | If-Range" of each request, empty when none

  void serve(TlsConnection& c) {
    std::string range, if_range;
    for (const auto& line : c.header_lines()) {
      // "Range: " is 7 characters and "If-Range: " is 10, so each substr keeps just the header
      // value.
      if (line.starts_with("Range: ")) range = line.substr(7);
      if (line.starts_with("If-Range: ")) if_range = line.substr(10);
    }
    std::unique_lock lock(mutex);
    ranges.push_back(range.empty() ? "" : range + " | " + if_range);
    std::size_t from = 0;
    // A range is honoured only if ranges are not ignored and If-Range is missing or equals the
    // current ETag. Otherwise the whole body comes back with 200, as it does after the object was
    // replaced.
    if (!range.empty() && !ignore_ranges && (if_range.empty() || if_range == etag)) {
      // substr(6) drops "bytes=" and stoul stops at the '-', so "bytes=2000000-" gives 2,000,000.
      // Only open-ended ranges are parsed.
      from = std::stoul(range.substr(6));
    }
    // Content-Length always announces the full remaining length, even when a break or hang will
    // cut the body short, so the client sees a short body.
    std::vector<std::string> head = {fmt::format("Content-Length: {}", body.size() - from), "ETag: " + etag,
                                     "Accept-Ranges: bytes"};
    // Content-Range is added only for a nonzero start, so a "bytes=0-" request is answered with a
    // plain 200.
    if (from > 0) head.push_back(fmt::format("Content-Range: bytes {}-{}/{}", from, body.size() - 1, body.size()));
    std::size_t length = body.size() - from;
    const bool breaking = breaks > 0;
    if (breaking) {
      --breaks;
      // Each break uses up one of the remaining breaks; after that, responses run to the end.
      length = std::min(length, break_after);
    }
    const auto hang = hang_after;
    // A hang limit also caps the body, which is how pause and kill tests stop the transfer at
    // exactly 2,000,000 bytes.
    if (hang) length = std::min(length, *hang);
    const std::string piece = body.substr(from, length);
    sent += piece.size();
    // The lock is released before network I/O, so a hanging send does not block bytes_sent or
    // other connections.
    lock.unlock();
    c.send_head(from > 0 ? 206 : 200, from > 0 ? "Partial Content" : "OK", head);
    c.send(piece);
    // A hang takes precedence over a break, and a break ends either with a clean TLS close or a
    // reset, depending on close_early.
    if (hang) {
      c.hang();
    } else if (breaking && close_early) {
      c.close_cleanly();
    } else if (breaking) {
      c.reset();
    }
  }

  std::uint64_t bytes_sent() {
    std::lock_guard lock(mutex);
    return sent;
  }
};

class ResumedDownload : public DownloadGame {
 protected:
  ResumedDownload() {
    // A 1 ms first reconnect wait keeps the reconnection tests fast.
    t.context.network.first_reconnect_wait = 1ms;
    object.body = pattern(4'000'000);
    route("/varkhold-downloads/s2.zip", [this](TlsConnection& c) { object.serve(c); });
  }

  // The X-Sig query is dropped by the route lookup, and the digest covers the whole 4,000,000-byte
  // body.
  Json object_args() { return args("/varkhold-downloads/s2.zip?X-Sig=1", sha256_of(object.body)); }
  fs::path kept_folder() const { return scratch / "data" / "com.varkhold.launcher" / "kept-downloads"; }
  // Kept bytes are named after season and expected digest. A ".json" record with the same stem
  // sits beside them, and expect_clean_success checks that it is gone too.
  fs::path kept_bytes() const { return kept_folder() / ("season-2-" + sha256_of(object.body) + ".bytes"); }

  /// Waits until the partial file holds `size` bytes.
  /// Waits for the running download's partial file to hold `size` bytes. One that never gets
  /// there (on a machine that is very busy) is cancelled, so the test fails instead of waiting
  /// for it forever.
  void wait_for_partial(std::uint64_t size) {
    const auto partial_size = [this] {
      std::error_code error;
      // The error_code overload of file_size returns -1 rather than throwing when the file is
      // missing, so an error is mapped to 0.
      const auto bytes = fs::file_size(partial(), error);
      return error ? 0 : bytes;
    };
    // Polls for up to 3000 × 10 ms, that is 30 seconds.
    for (int i = 0; i < 3000 && partial_size() != size; ++i) std::this_thread::sleep_for(10ms);
    if (partial_size() == size) return;
    (void)t.call("cancel_game_download", {{"operationId", "op-1"}});
    FAIL() << "the partial file holds " << partial_size() << " bytes, not " << size;
  }

  /// Pauses a download once it has half the object: its bytes stay for the next call.
  void pause_at_half() {
    // The server stops at half and hangs, so only a pause can end the request.
    object.hang_after = 2'000'000;
    auto download = start(object_args());
    wait_for_partial(2'000'000);
    // A pause ends the call with the same DOWNLOAD_CANCELLED as a cancel, but moves the 2,000,000
    // received bytes from the partial file into the kept file.
    EXPECT_EQ(t.call("pause_game_download", {{"operationId", "op-1"}}), Result<Json>(true));
    EXPECT_EQ(download.get(), Result<Json>(fail("DOWNLOAD_CANCELLED")));
    // Cleared so the next call gets the rest of the body.
    object.hang_after.reset();
    EXPECT_FALSE(fs::exists(partial()));
    ASSERT_EQ(fs::file_size(kept_bytes()), 2'000'000u);
    // kept_game_download reports the digest, the kept bytes and the total learned from the first
    // response.
    EXPECT_EQ(t.call("kept_game_download", {{"season", 2}}),
              Result<Json>(Json{{"sha256", sha256_of(object.body)}, {"kept_bytes", 2'000'000}, {"total_bytes", 4'000'000}}));
  }

  void expect_clean_success(const Result<Json>& result) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::read_text(archive()), object.body);
    EXPECT_FALSE(fs::exists(partial()));
    // A success must remove both the kept bytes and their record, and kept_game_download must then
    // answer null.
    EXPECT_FALSE(fs::exists(kept_bytes())) << "nothing stays kept";
    EXPECT_FALSE(fs::exists(fs::path(kept_bytes()).replace_extension(".json")));
    EXPECT_EQ(t.call("kept_game_download", {{"season", 2}}), Result<Json>(Json(nullptr)));
  }

  StoredObject object;
};

TEST_F(ResumedDownload, ABreakMidBodyReconnectsAndTheServerSendsOnlyTheRest) {
  // Runs once with a reset and once with a clean but short close; both must resume the same way.
  for (const bool close_early : {false, true}) {
    SCOPED_TRACE(close_early ? "closed early" : "reset");
    // State is reset per pass, and ranges and sent are cleared directly because no request is
    // running between passes.
    fs::remove(archive());
    t.events.clear();
    object.ranges.clear();
    object.sent = 0;
    object.close_early = close_early;
    object.breaks = 1;
    object.break_after = 2'000'000;
    auto result = t.call("download_game", object_args());
    expect_clean_success(result);
    // Under Wine a reset discards what the client had received but not read yet, so it resumes
    // a little before the break; it must still ask for exactly the bytes it lacks.
    std::uint64_t resumed_at = 2'000'000;
    // Under Wine, the resume point is read from the second Range header. For example, a resume at
    // 1,900,000 makes the expected total 4,000,000 + 100,000 = 4,100,000.
    if (testing::running_under_wine() && !close_early && object.ranges.size() == 2 &&
        object.ranges[1].starts_with("bytes=")) {
      resumed_at = std::stoull(object.ranges[1].substr(6));
      EXPECT_GT(resumed_at, 0u);
      EXPECT_LE(resumed_at, 2'000'000u);
    }
    EXPECT_EQ(object.bytes_sent(), 4'000'000u + (2'000'000u - resumed_at))
        << "no byte the client kept was sent twice";
    // The second request carries the ETag from the first response as If-Range, so a replaced
    // object would return the whole body.
    EXPECT_EQ(object.ranges, (std::vector<std::string>{"", fmt::format("bytes={}- | \"v1\"", resumed_at)}));

    // The page hears of the reconnection, and the percent never goes back.
    const auto events = progress();
    int reconnecting = 0;
    double last = 0;
    for (const Json& event : events) {
      // Exactly one event marks the reconnection, and it reports the bytes already held at that
      // point.
      if (event.contains("reconnecting")) {
        ++reconnecting;
        EXPECT_EQ(event["downloaded_bytes"], resumed_at);
      }
      if (event["percent"].is_number()) {
        EXPECT_GE(event["percent"].get<double>(), last);
        last = event["percent"].get<double>();
      }
    }
    EXPECT_EQ(reconnecting, 1);
    EXPECT_EQ(events.back()["percent"], 100.0);
  }
}

TEST_F(ResumedDownload, GivesUpAfterFiveReconnectionsAndKeepsTheBytes) {
  // Every response breaks after 300,000 bytes, far more times than the client will retry.
  object.breaks = 100;
  object.break_after = 300'000;
  auto result = t.call("download_game", object_args());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Download interrupted: ")) << result.error();
  // Six requests, the first plus five reconnections, and then the call fails with the transfer
  // error.
  EXPECT_EQ(object.ranges.size(), 6u) << "the first request and five reconnections";
  EXPECT_FALSE(fs::exists(partial()));
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "under Wine a connection reset discards the bytes the client had not read yet, so less than "
                    "the 300,000 bytes each broken connection sent are kept (and the rest is asked for again); "
                    "left to Windows";
  }
  // Each of the six responses added 300,000 bytes, so 1,800,000 are kept although the call failed.
  EXPECT_EQ(fs::file_size(kept_bytes()), 6 * 300'000u);

  // The next call asks only for the rest.
  object.breaks = 0;
  expect_clean_success(t.call("download_game", object_args()));
  // The next call asks for the remaining 2,200,000, so the server's total is 1,800,000 + 2,200,000
  // = 4,000,000.
  EXPECT_EQ(object.bytes_sent(), 4'000'000u);
}

TEST_F(ResumedDownload, APausedDownloadResumesOnTheNextCallAndACancelDiscardsEverything) {
  pause_at_half();
  // Resuming from the pause costs 2,000,000 + 2,000,000 = 4,000,000 bytes sent in all, with the
  // last request starting at 2,000,000.
  expect_clean_success(t.call("download_game", object_args()));
  EXPECT_EQ(object.bytes_sent(), 4'000'000u);
  EXPECT_EQ(object.ranges.back(), "bytes=2000000- | \"v1\"");

  fs::remove(archive());
  object.hang_after = 1'000'000;
  auto download = start(object_args());
  wait_for_partial(1'000'000);
  // Unlike a pause, a cancel keeps nothing. The kept folder, created by the earlier pause, ends up
  // empty.
  EXPECT_EQ(t.call("cancel_game_download", {{"operationId", "op-1"}}), Result<Json>(true));
  EXPECT_EQ(download.get(), Result<Json>(fail("DOWNLOAD_CANCELLED")));
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_TRUE(fs::is_empty(kept_folder()));
}

TEST_F(ResumedDownload, EveryBrokenResumeEndsInOneCleanCorrectDownload) {
  struct Case {
    std::string name;
    std::function<void(StoredObject&, const fs::path& kept)> fault;
    std::uint64_t sent_by_second_call;
  };
  // Ignored ranges or a changed ETag bring a full 200 body of 4,000,000 bytes. A corrupted kept
  // byte is first resumed (2,000,000) and then downloaded whole after the digest fails, 6,000,000
  // in all. A kept file shorter than its record is discarded before any range request.
  const Case cases[] = {
      {"the server ignores ranges", [](StoredObject& o, const fs::path&) { o.ignore_ranges = true; }, 4'000'000},
      {"the object was replaced", [](StoredObject& o, const fs::path&) { o.etag = "\"v2\""; }, 4'000'000},
      {"the kept bytes were corrupted",
       [](StoredObject&, const fs::path& kept) {
         std::string bytes = testing::read_text(kept);
         // XOR with a nonzero value always changes the byte, so the kept bytes no longer match the
         // digest.
         bytes[1234] = static_cast<char>(bytes[1234] ^ 0x5A);
         testing::write_text(kept, bytes);
       },
       2'000'000 + 4'000'000},
      {"the record does not match the bytes",
       [](StoredObject&, const fs::path& kept) { fs::resize_file(kept, 1'500'000); }, 4'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(archive());
    // The fault from the previous case is undone before pausing again, so each case starts from a
    // clean half download.
    object.ignore_ranges = false;
    object.etag = "\"v1\"";
    pause_at_half();
    c.fault(object, kept_bytes());
    const std::uint64_t before = object.bytes_sent();
    expect_clean_success(t.call("download_game", object_args()));
    // Each case still ends in one clean, correct download; only the bytes the second call pulled
    // from the server differ.
    EXPECT_EQ(object.bytes_sent() - before, c.sent_by_second_call);
  }
}

TEST_F(ResumedDownload, KeptBytesOfAnotherDigestOrOlderThanTwoWeeksAreRemoved) {
  pause_at_half();
  // Another season's kept download from long ago, and this season's for an older archive.
  fs::create_directories(kept_folder());
  // A record with time 1 in epoch seconds is far older than two weeks.
  const std::string old_record = R"({"length":5,"total":10,"validator":"\"x\"","time":1})";
  testing::write_text(kept_folder() / ("season-1-" + std::string(64, 'a') + ".bytes"), "12345");
  testing::write_text(kept_folder() / ("season-1-" + std::string(64, 'a') + ".json"), old_record);
  // The doubled braces are fmt's escape for literal braces around the JSON object; time is the
  // current epoch second.
  const std::string recent = fmt::format(R"({{"length":5,"total":10,"validator":"\"x\"","time":{}}})",
                                         std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch()).count());
  testing::write_text(kept_folder() / ("season-2-" + std::string(64, 'b') + ".bytes"), "12345");
  testing::write_text(kept_folder() / ("season-2-" + std::string(64, 'b') + ".json"), recent);
  testing::write_text(kept_folder() / ("season-3-" + std::string(64, 'c') + ".bytes"), "12345");
  testing::write_text(kept_folder() / ("season-3-" + std::string(64, 'c') + ".json"), recent);

  expect_clean_success(t.call("download_game", object_args()));
  std::vector<std::string> left;
  // Only season 3's recent entry survives. The current digest's kept bytes were used up, season
  // 2's other digest and old season 1 were removed.
  for (const auto& entry : fs::directory_iterator(kept_folder())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"season-3-" + std::string(64, 'c') + ".bytes",
                                            "season-3-" + std::string(64, 'c') + ".json"}));
}

TEST_F(ResumedDownload, ABridgeKilledMidDownloadResumesOnTheNextCall) {
  object.hang_after = 2'000'000;
  auto environment = testing::user_folders_environment(scratch / "bridge-data", scratch / "home");
  environment["VARKHOLD_DEV_CONNECT_TO"] = server.connect_to(storage_host());
  environment["VARKHOLD_DEV_CA_FILE"] = platform::utf8_of(scratch / "ca.pem");
  const auto data = scratch / "bridge-data" / "com.varkhold.launcher";
  // With hang_after set, the first bridge's partial file stops at exactly 2,000,000 bytes.
  const auto bridge_partial = data / "downloads" / "varkhold-season-2.zip.part";
  {
    testing::BridgeProcess bridge(environment);
    // send does not wait for an answer, so the test can poll the partial file and then kill the
    // process mid-download.
    bridge.send(Json{{"id", 1}, {"cmd", "download_game"}, {"args", object_args()}});
    // Polls for up to 1000 × 10 ms, that is 10 seconds.
    for (int i = 0; i < 1000 && !(fs::exists(bridge_partial) && fs::file_size(bridge_partial) == 2'000'000); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(fs::file_size(bridge_partial), 2'000'000u);
    // The kill leaves the partial file behind, and the scope then destroys this bridge before a
    // new one starts.
    bridge.kill();
  }
  object.hang_after.reset();
  testing::BridgeProcess bridge(environment);
  // A fresh bridge reports the killed process's 2,000,000 bytes as kept.
  EXPECT_EQ(bridge.call("kept_game_download", {{"season", 2}})["ok"],
            (Json{{"sha256", sha256_of(object.body)}, {"kept_bytes", 2'000'000}, {"total_bytes", 4'000'000}}));
  const Json answer = bridge.call("download_game", object_args());
  EXPECT_EQ(answer["ok"], (data / "downloads" / "varkhold-season-2.zip").string()) << answer.dump();
  EXPECT_EQ(testing::read_text(data / "downloads" / "varkhold-season-2.zip"), object.body);
  EXPECT_EQ(object.bytes_sent(), 4'000'000u);
  // The resumed request starts at 2,000,000 with If-Range, so the server sends 4,000,000 bytes in
  // total across both processes.
  EXPECT_EQ(object.ranges.back(), "bytes=2000000- | \"v1\"");
}

}  // namespace
}  // namespace vk
