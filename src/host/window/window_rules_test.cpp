// The window program's pure rules: asset addresses, MIME types, navigation, event scripts.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/window/asset_scheme.h"
#include "host/window/dev_options.h"
#include "host/window/main_thread_queue.h"
#include "host/window/mime_types.h"
#include "host/window/navigation_rules.h"
#include "host/window/page_bridge.h"

namespace vk {
namespace {

// Each served address must map to exactly this bundle path: scheme and host match
// case-insensitively, query and fragment are dropped, percent escapes are decoded ("%20" becomes a
// space), and an empty path or "/" gives index.html.
TEST(AssetAddresses, MapToBundlePathsAndNeverClimbOut) {
  const std::pair<const char*, const char*> served[] = {
      {"varkhold://app", "index.html"},
      {"varkhold://app/", "index.html"},
      {"varkhold://app/index.html", "index.html"},
      {"VARKHOLD://APP/assets/index.js?v=2#x", "assets/index.js"},
      {"varkhold://app/images/seasons/season%201.png", "images/seasons/season 1.png"},
  };
  for (const auto& [uri, path] : served) EXPECT_EQ(asset_path_of(uri), Result<std::string>(path)) << uri;

  // Refused: a ".." segment, including the encoded "%2e%2e" (so the segment check runs after
  // decoding), an empty segment, a "." segment, an encoded NUL, a host that only starts with
  // "app", another host, and another scheme.
  for (const char* refused : {"varkhold://app/../etc/passwd", "varkhold://app/assets/%2e%2e/x", "varkhold://app//x",
                              "varkhold://app/a/./b", "varkhold://app/a%00b", "varkhold://apps/index.html",
                              "varkhold://other/index.html", "https://app/index.html"}) {
    EXPECT_FALSE(asset_path_of(refused)) << refused;
  }
}

// The type follows the extension case-insensitively (".CSS"), text types carry a utf-8 charset,
// and a dot in a directory name does not count as an extension.
TEST(MimeTypes, ModulesAreJavaScriptAndUnknownFilesAreOpaque) {
  EXPECT_EQ(mime_type_for("assets/index.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("assets/index.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_type_for("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("images/flags/de.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("images/a.webp"), "image/webp");
  EXPECT_EQ(mime_type_for("images.d/README"), "application/octet-stream");
}

// A URL passes when it is the app origin, about:blank, or has the scheme, host and port of a
// listed build origin; an explicit https :443 matches an origin without a port.
TEST(Navigation, StaysOnTheOriginOrGoesToAWebBuildFrame) {
  const std::vector<std::string> builds{"http://127.0.0.1:54601", "https://season2.varkhold.example"};
  for (const char* allowed : {"varkhold://app/index.html", "about:blank", "http://127.0.0.1:54601/",
                              "http://127.0.0.1:54601/game/index.html?x=1", "https://season2.varkhold.example:443/a"}) {
    EXPECT_TRUE(may_navigate(allowed, builds)) << allowed;
  }
  // Refused: another port, another scheme on the same host, a missing port, a listed host with a
  // suffix added, file/javascript/data URLs, and text that does not parse.
  for (const char* refused : {"http://127.0.0.1:54602/", "https://127.0.0.1:54601/", "http://127.0.0.1/",
                              "https://season2.varkhold.example.evil.test/", "file:///etc/passwd",
                              "javascript:alert(1)", "data:text/html,x", "not a url"}) {
    EXPECT_FALSE(may_navigate(refused, builds)) << refused;
  }
  // A build origin that may_navigate accepts is still refused for the main document.
  EXPECT_TRUE(main_document_may_show("varkhold://app/index.html"));
  EXPECT_FALSE(main_document_may_show("http://127.0.0.1:54601/"));
}

TEST(PageTestConfig, TakesLoopbackHttpOriginsOnlyAndMovesThePolicyToThem) {
  const auto page = parse_page_test_config(
      R"({"backendUrl":"http://127.0.0.1:40001/","staticPagesUrl":"http://localhost:40002",)"
      R"("webBuildOrigins":["http://127.0.0.1:40011","http://127.0.0.1:40012","http://[::1]:40013"]})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page_test_config_script(*page),
            "window.__VARKHOLD_TEST_CONFIG__ = Object.freeze({\"backendUrl\":\"http://127.0.0.1:40001\","
            "\"webBuildOrigins\":[\"http://127.0.0.1:40011\",\"http://127.0.0.1:40012\",\"http://[::1]:40013\"],"
            "\"staticPagesUrl\":\"http://localhost:40002\"});");

  // with_page_hosts replaces the compiled hosts, so the policy's connect-src and frame-src and the
  // navigation list all name the new origins and no longer the compiled ones.
  const Config moved = with_page_hosts(compiled_config(), *page);
  const std::string policy = content_security_policy(moved);
  EXPECT_NE(policy.find("connect-src 'self' http://127.0.0.1:40001;"), std::string::npos) << policy;
  EXPECT_NE(policy.find("frame-src http://127.0.0.1:40011 http://127.0.0.1:40012 http://[::1]:40013;"), std::string::npos)
      << policy;
  EXPECT_TRUE(may_navigate("http://127.0.0.1:40012/index.html", moved.hosts.web_build_origins));
  EXPECT_FALSE(may_navigate(compiled_config().hosts.web_build_origins[1] + "/", moved.hosts.web_build_origins));

  // A partial configuration keeps the compiled-in values for the rest.
  const auto backend_only = parse_page_test_config(R"({"backendUrl":"http://127.0.0.1:40001"})");
  ASSERT_TRUE(backend_only);
  EXPECT_EQ(with_page_hosts(compiled_config(), *backend_only).hosts.web_build_origins,
            compiled_config().hosts.web_build_origins);

  // Each input must fail with exactly this text: a non-object or unparseable document, https, a
  // non-loopback host, a path, user info, two build origins instead of three, a quote in an
  // origin, and a member name differing only in case.
  const std::pair<const char*, const char*> refused[] = {
      {"[]", "VARKHOLD_DEV_PAGE_CONFIG must be a JSON object"},
      {"{", "VARKHOLD_DEV_PAGE_CONFIG must be a JSON object"},
      {R"({"backendUrl":"https://127.0.0.1:40001"})",
       "VARKHOLD_DEV_PAGE_CONFIG: `backendUrl` must be an http origin on this machine, such as http://127.0.0.1:54321"},
      {R"({"backendUrl":"http://backend.example.test"})",
       "VARKHOLD_DEV_PAGE_CONFIG: `backendUrl` must be an http origin on this machine, such as http://127.0.0.1:54321"},
      {R"({"backendUrl":"http://127.0.0.1:40001/functions"})",
       "VARKHOLD_DEV_PAGE_CONFIG: `backendUrl` must be an http origin on this machine, such as http://127.0.0.1:54321"},
      {R"({"staticPagesUrl":"http://user@127.0.0.1:1"})",
       "VARKHOLD_DEV_PAGE_CONFIG: `staticPagesUrl` must be an http origin on this machine, such as http://127.0.0.1:54321"},
      {R"({"webBuildOrigins":["http://127.0.0.1:1","http://127.0.0.1:2"]})",
       "VARKHOLD_DEV_PAGE_CONFIG: `webBuildOrigins` must list three origins"},
      {R"({"webBuildOrigins":["http://127.0.0.1:1","http://127.0.0.1:2","http://127.0.0.1:3'"]})",
       "VARKHOLD_DEV_PAGE_CONFIG: `webBuildOrigins` must be an http origin on this machine, such as http://127.0.0.1:54321"},
      {R"({"backendURL":"http://127.0.0.1:40001"})", "VARKHOLD_DEV_PAGE_CONFIG: unknown member `backendURL`"},
  };
  for (const auto& [json, error] : refused) EXPECT_EQ(parse_page_test_config(json), fail(error)) << json;
}

// The double quote is escaped, but "</script>" passes through unchanged; the call is guarded so it
// does nothing while the page has not defined the dispatcher.
TEST(PageEvents, DispatchScriptQuotesNameAndPayloadAsJson) {
  EXPECT_EQ(event_dispatch_script("game-download-progress", Json{{"operation_id", "a\"b</script>"}}),
            "window.__varkholdDispatchEvent && window.__varkholdDispatchEvent(\"game-download-progress\", "
            "{\"operation_id\":\"a\\\"b</script>\"});");
}

// Four threads post 500 jobs each, 2000 in all; ran needs no lock because every job runs on the
// main loop, which off_main checks.
TEST(MainThreadQueue, RunsJobsFromManyThreadsOnTheMainLoopInPostingOrder) {
  MainThreadQueue queue;
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::pair<int, int>> ran;  // (thread, sequence), appended on the main loop only
  std::atomic<bool> off_main{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        queue.post([&, t, i] {
          if (std::this_thread::get_id() != main_thread) off_main = true;
          ran.emplace_back(t, i);
        });
      }
    });
  }
  // Joining first means all posts are made before pumping; each blocking iteration of the default
  // context runs queued jobs until all 2000 have run.
  for (auto& thread : threads) thread.join();
  while (ran.size() < 2000) g_main_context_iteration(nullptr, TRUE);

  EXPECT_FALSE(off_main);
  std::vector<int> next(4, 0);
  // Order is checked per thread only: thread t's jobs must run as 0, 1, …, 499, while interleaving
  // across threads is free.
  for (const auto& [t, i] : ran) EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << "thread " << t;
}

}  // namespace
}  // namespace vk
