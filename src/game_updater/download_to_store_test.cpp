// download_to_store against a real HTTPS server on loopback that honours Range and If-Range and
// breaks its connections on request: update files resume inside a transfer and across attempts.
#include "game_updater/download_to_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/sha256.h"
#include "testing/scratch_dir.h"
#include "testing/storage_host.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"

namespace vk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Deterministic content whose bytes do not repeat with a short period, because the i / 251 term
// shifts the sequence every 251 bytes: byte 1 is 7, byte 251 is (1757 + 1) & 0xFF = 222.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return text;
}

std::string sha256_of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

/// One update file on the storage host, with the faults of a real connection.
class UpdateFileServer {
 public:
  // Every connection is served by serve, which reads the members below under m_mutex, so tests may
  // change them between downloads.
  UpdateFileServer() : m_server(storage_certificates(), [this](TlsConnection& c) { serve(c); }) {}

  std::string body = pattern(3'000'000);
  std::string etag = "\"e1\"";
  bool ignore_ranges = false;
  int breaks = 0;                 ///< responses still to break off
  std::size_t break_after = 0;    ///< body bytes each of them sends first

  std::uint64_t sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  std::vector<std::string> ranges() {
    std::lock_guard lock(m_mutex);
    return m_ranges;
  }
  std::string connect_to() const { return m_server.connect_to(storage_host()); }

 private:
  void serve(TlsConnection& c) {
    std::string range, if_range;
    for (const auto& line : c.header_lines()) {
      if (line.starts_with("Range: ")) range = line.substr(7);
      if (line.starts_with("If-Range: ")) if_range = line.substr(10);
    }
    std::unique_lock lock(m_mutex);
    m_ranges.push_back(range);
    std::size_t from = 0;
    // substr(6) skips "bytes=" and stoul stops at the trailing '-', so "bytes=1000000-" resumes at
    // 1000000; a missing or stale If-Range gets the whole body with 200.
    if (!range.empty() && !ignore_ranges && if_range == etag) from = std::stoul(range.substr(6));
    // Content-Length always announces the full remainder, also when the response breaks, so the
    // client sees a body cut short rather than a complete shorter one.
    std::vector<std::string> head = {fmt::format("Content-Length: {}", body.size() - from), "ETag: " + etag};
    if (from > 0) head.push_back(fmt::format("Content-Range: bytes {}-{}/{}", from, body.size() - 1, body.size()));
    std::size_t length = body.size() - from;
    const bool breaking = breaks > 0;
    if (breaking) {
      --breaks;
      length = std::min(length, break_after);
    }
    const std::string piece = body.substr(from, length);
    m_sent += piece.size();
    // Released before sending, so concurrent connections do not wait on each other's transfers.
    lock.unlock();
    c.send_head(from > 0 ? 206 : 200, from > 0 ? "Partial Content" : "OK", head);
    c.send(piece);
    if (breaking) {
      std::this_thread::sleep_for(100ms);
      // After a pause, the reset makes the client's read fail mid-body, which is the case the
      // reconnect path handles.
      c.reset();
    }
  }

  std::mutex m_mutex;
  std::uint64_t m_sent = 0;
  std::vector<std::string> m_ranges;
  TlsTestServer m_server;
};

class UpdateFileResume : public ::testing::Test {
 protected:
  UpdateFileResume() {
    write_text(scratch / "ca.pem", storage_certificates().ca_pem);
    fs::create_directories(cache);
  }

  Result<void> download() {
    auto client = net::HttpClient::create({}, NetworkOverrides{{server.connect_to()}, scratch / "ca.pem"});
    EXPECT_TRUE(client);
    UpdateDownloadProgress progress(events, operation_id, server.body.size());
    const UpdateFile file{"game/script.rpa", server.body.size(), sha256_of(server.body),
                          fmt::format("https://{}/varkhold-downloads/objects/x?sig=1", storage_host()), std::nullopt};
    // A 1 ms first reconnect wait keeps the growing waits between the broken responses short.
    const StoreDownload store{*client, cache, storage_host(), progress, {}, 1ms};
    return download_to_store(store, file, {});
  }

  fs::path store_file() { return cache / sha256_of(server.body); }
  // kept_update_folder is the cache folder's sibling, so the kept bytes land in workspace/kept,
  // outside the store.
  fs::path kept_bytes() { return scratch / "workspace" / "kept" / sha256_of(server.body); }

  void expect_verified() {
    EXPECT_EQ(read_text(store_file()), server.body);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{sha256_of(server.body)}) << "only verified content in the store";
    // The kept folder is removed once empty, so a finished download leaves no trace of it.
    EXPECT_FALSE(fs::exists(scratch / "workspace" / "kept")) << "nothing stays kept";
  }

  ScratchDir scratch;
  fs::path cache = scratch / "workspace" / "cache";
  UpdateFileServer server;
  CollectingEvents events;
  std::optional<std::string> operation_id = "update-1";
};

TEST_F(UpdateFileResume, ADropMidBodyReconnectsAndTheServerSendsOnlyTheRest) {
  server.breaks = 1;
  server.break_after = 1'000'000;
  ASSERT_TRUE(download());
  expect_verified();
  // 1,000,000 bytes before the break plus the 2,000,000 of the ranged response: nothing is sent
  // twice.
  EXPECT_EQ(server.sent(), 3'000'000u);
  EXPECT_EQ(server.ranges(), (std::vector<std::string>{"", "bytes=1000000-"}));
}

TEST_F(UpdateFileResume, AFailedAttemptKeepsItsBytesOutsideTheStoreAndTheNextAsksOnlyForTheRest) {
  server.breaks = 6;
  server.break_after = 200'000;
  // The first response and five reconnects each break after 200,000 bytes, so 1,200,000 bytes are
  // written before the attempts run out.
  EXPECT_EQ(download(), Result<void>(fail("Game update download was interrupted")));
  EXPECT_FALSE(fs::exists(cache / (sha256_of(server.body) + ".part")));
  EXPECT_EQ(fs::file_size(kept_bytes()), 6 * 200'000u);
  EXPECT_EQ(kept_update_bytes(cache, sha256_of(server.body)), 6 * 200'000u);

  // Resumes at 1,200,000, so the server sends the other 1,800,000 and its total is exactly the
  // body once.
  ASSERT_TRUE(download());
  expect_verified();
  EXPECT_EQ(server.sent(), 3'000'000u);
}

TEST_F(UpdateFileResume, BrokenResumesEndInOneCleanCorrectDownload) {
  struct Case {
    std::string name;
    std::function<void(UpdateFileServer&, const fs::path& kept)> fault;
    std::uint64_t sent_by_second_attempt;
  };
  const Case cases[] = {
      {"the server ignores ranges", [](UpdateFileServer& s, const fs::path&) { s.ignore_ranges = true; }, 3'000'000},
      {"the file was replaced", [](UpdateFileServer& s, const fs::path&) { s.etag = "\"e2\""; }, 3'000'000},
      {"the kept bytes were corrupted",
       [](UpdateFileServer&, const fs::path& kept) {
         std::string bytes = read_text(kept);
         // Flipping one bit keeps the length, so the record still matches and the resume goes
         // ahead; only the final digest can catch the damage.
         bytes[10] = static_cast<char>(bytes[10] ^ 1);
         write_text(kept, bytes);
       },
       (3'000'000 - 1'200'000) + 3'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must download again, so the verified file from the previous case is removed first.
    fs::remove(store_file());
    server.ignore_ranges = false;
    server.etag = "\"e1\"";
    server.breaks = 6;
    server.break_after = 200'000;
    // Leaves 1,200,000 kept bytes and their record for the second attempt to work from.
    ASSERT_FALSE(download());
    c.fault(server, kept_bytes());
    const std::uint64_t before = server.sent();
    ASSERT_TRUE(download());
    expect_verified();
    EXPECT_EQ(server.sent() - before, c.sent_by_second_attempt);
  }
}

}  // namespace
}  // namespace vk::testing
