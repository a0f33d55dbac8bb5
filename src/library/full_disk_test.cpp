// Season downloads and installations on a small file system of their own (a tmpfs mounted for
// the test; under Wine the Linux side mounts it and the test reaches it through the Z: drive):
// work that cannot fit is refused before its first byte, and a disk that fills up while the
// work runs leaves nothing half-written behind.
//
// The up-front check would refuse a disk that is already full, so the failures in the middle
// are made the way they happen to players: another program takes the space after the check
// passed. The test plays that program, filling the tmpfs at a chosen moment (mid-body from the
// storage server; at the first extraction progress event).
#include <fmt/format.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <optional>

#include "seasons/downloads_folder.h"
#include "library/season_installer.h"
#include "base/sha256.h"
#include "seasons/file_digest.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "testing/app_data_home.h"
#include "testing/scratch_dir.h"
#include "testing/storage_host.h"
#include "testing/test_bytes.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"
#include "testing/tmpfs_mount.h"
#include "testing/wine.h"
#include "testing/wait.h"
#include "testing/zip_writer.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using testing::incompressible;
using testing::storage_certificates;
using testing::storage_host;
using testing::TlsConnection;
using testing::ZipTestEntry;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kDiskSize = 4 * kMiB;
#ifdef _WIN32
constexpr int kDiskFull = ERROR_DISK_FULL;
#else
constexpr int kDiskFull = ENOSPC;
#endif

/// How the system's "disk full" reads in a failure.
std::string no_space() { return platform::os_error_text(kDiskFull); }

/// A folder's canonical path as failures name it.
std::string canonical_text(const fs::path& folder) { return platform::utf8_of(*platform::canonical_path(folder)); }

std::string sha256_of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finish();
}

/// Everything but the files the test leaves in place itself.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != ".filler") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// A data folder and an installation folder on one small disk, a storage server on loopback
/// serving one archive, and a command context that reaches it. Without a disk of its own the
/// test skips.
class SeasonOnAFullDisk : public ::testing::Test {
 protected:
  SeasonOnAFullDisk()
      : server(storage_certificates(), [this](TlsConnection& c) {
          std::function<void(TlsConnection&)> answer;
          {
            std::lock_guard lock(mutex);
            answer = serve;
          }
          answer(c);
        }) {}

  void SetUp() override {
    std::string why_not;
    if (auto made = testing::TmpfsMount::make(scratch / "disk", kDiskSize, why_not)) disk.emplace(std::move(*made));
    if (!disk) GTEST_SKIP() << "cannot mount a tmpfs for a full-disk test: " << why_not;
    testing::write_text(scratch / "ca.pem", storage_certificates().ca_pem);
    testing::use_app_data_home(disk_folder() / "data");
    t.emplace(data_dir());
    t->context.network = {{server.connect_to(storage_host())}, scratch / "ca.pem"};
  }

  /// Where the disk is mounted (on Windows a folder of the Linux side's choosing).
  fs::path disk_folder() const { return disk->path(); }
  fs::path data_dir() const { return disk_folder() / "data" / "com.varkhold.launcher"; }
  fs::path downloads() const { return data_dir() / "downloads"; }
  fs::path root() const { return disk_folder() / "games"; }

  /// Serves `body` with its length; `midway`, when given, runs after the first half was sent.
  void serve_body(std::string body, std::function<void()> midway = {}) {
    std::lock_guard lock(mutex);
    serve = [body = std::move(body), midway](TlsConnection& c) {
      c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
      const std::size_t half = body.size() / 2;
      if (!c.send(std::string_view(body).substr(0, half))) return;
      if (midway) midway();
      c.send(std::string_view(body).substr(half));
    };
  }

  Result<Json> download(const std::string& sha256) {
    return t->call("download_game", {{"season", 2},
                                    {"url", fmt::format("https://{}/varkhold-downloads/s2.zip", storage_host())},
                                    {"expectedSha256", sha256},
                                    {"operationId", "op-1"}});
  }

  /// Publishes an archive as a finished download would; its digest.
  std::string publish(const std::vector<ZipTestEntry>& entries) {
    const auto archive = downloaded_archive(data_dir(), *find_season(2));
    fs::create_directories(archive.parent_path());
    testing::write_zip(archive, entries);
    return *sha256_file(archive);
  }

  InstallRequest install_request(const std::string& sha256) const {
    return {downloaded_archive(data_dir(), *find_season(2)), root(), *find_season(2), sha256, "op-2"};
  }

  testing::ScratchDir scratch;
  std::mutex mutex;
  std::function<void(TlsConnection&)> serve;
  testing::TlsTestServer server;
  std::optional<testing::TmpfsMount> disk;
  std::optional<testing::TestContext> t;
};

std::vector<ZipTestEntry> season_files(std::uint64_t data_size) {
  return {ZipTestEntry::file("Varkhold_Season_2.exe", "#!/bin/sh\necho demo\n", 0100755),
          ZipTestEntry::file("game/archive.rpa", incompressible(data_size))};
}

/// Collects what an installation reports, and lets the test act at its first extraction event.
class ActingEvents final : public EventSink {
 public:
  explicit ActingEvents(std::function<void()> on_installing) : m_on_installing(std::move(on_installing)) {}
  bool emit(std::string_view, const Json& payload) override {
    if (payload["phase"] == "installing" && m_on_installing) std::exchange(m_on_installing, {})();
    return true;
  }

 private:
  std::function<void()> m_on_installing;
};

TEST_F(SeasonOnAFullDisk, ADownloadThatCannotFitIsRefusedBeforeItsFirstByte) {
  const std::string body = incompressible(2 * kMiB + 1);
  serve_body(body);
  fs::create_directories(downloads());
  // A partial file left by a killed launcher is emptied first: its space counts as free.
  testing::write_text(downloads() / "varkhold-season-2.zip.part", std::string(512 * 1024, 'x'));
  disk->fill(kMiB);

  auto refused = download(sha256_of(body));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), fmt::format("Not enough free space in {}: {} bytes needed, {} bytes free",
                                         canonical_text(downloads()), 2 * kMiB + 4096, kMiB + 512 * 1024));
  EXPECT_TRUE(names_in(downloads()).empty()) << "no partial file stays";

  disk->drain();
  auto next = download(sha256_of(body));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(testing::read_text(downloads() / "varkhold-season-2.zip"), body);
}

TEST_F(SeasonOnAFullDisk, KeptBytesNeedNoMoreSpaceAndAnotherDigestsAreFreedFirst) {
  const std::string body = incompressible(2 * kMiB + 1);
  const std::string sha256 = sha256_of(body);
  std::uint64_t sent = 0;
  {
    std::lock_guard lock(mutex);
    serve = [&](TlsConnection& c) {
      std::uint64_t from = 0;
      for (const auto& line : c.header_lines()) {
        if (line.starts_with("Range: bytes=") && std::find(c.header_lines().begin(), c.header_lines().end(),
                                                             "If-Range: \"v1\"") != c.header_lines().end()) {
          from = std::stoull(line.substr(13));
        }
      }
      std::vector<std::string> head = {fmt::format("Content-Length: {}", body.size() - from), "ETag: \"v1\""};
      if (from > 0) head.push_back(fmt::format("Content-Range: bytes {}-{}/{}", from, body.size() - 1, body.size()));
      c.send_head(from > 0 ? 206 : 200, from > 0 ? "Partial Content" : "OK", head);
      sent += body.size() - from;
      c.send(std::string_view(body).substr(from));
    };
  }
  // Three quarters of this archive were kept by a paused download; half a mebibyte of an older
  // archive of the same season waits too.
  const fs::path kept = data_dir() / "kept-downloads";
  fs::create_directories(kept);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::uint64_t length = 3 * kMiB / 2;
  testing::write_text(kept / ("season-2-" + sha256 + ".bytes"), body.substr(0, length));
  testing::write_text(kept / ("season-2-" + sha256 + ".json"),
                      fmt::format(R"({{"length":{},"total":{},"validator":"\"v1\"","time":{}}})", length, body.size(),
                                  now.count()));
  const std::string older(64, 'e');
  testing::write_text(kept / ("season-2-" + older + ".bytes"), std::string(kMiB / 2, 'o'));
  testing::write_text(kept / ("season-2-" + older + ".json"),
                      fmt::format(R"({{"length":{},"total":{},"validator":"\"v0\"","time":{}}})", kMiB / 2, kMiB,
                                  now.count()));
  // Less room than the whole archive takes, more than its rest.
  disk->fill(kMiB);

  auto done = download(sha256);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(testing::read_text(downloads() / "varkhold-season-2.zip"), body);
  EXPECT_EQ(sent, body.size() - length);
  EXPECT_TRUE(names_in(kept).empty());
}

TEST_F(SeasonOnAFullDisk, ADownloadMeetingAFullDiskRemovesItsPartialFile) {
  const std::string earlier = "the archive an earlier download published";
  testing::write_text(downloads() / "varkhold-season-2.zip", earlier);
  const std::string body = incompressible(2 * kMiB);
  // The other program fills the disk once the download has begun writing.
  const fs::path partial = downloads() / "varkhold-season-2.zip.part";
  serve_body(body, [&] {
    ASSERT_TRUE(testing::wait_until([&] {
      std::error_code error;
      return fs::file_size(partial, error) > 0 && !error;
    }));
    disk->fill();
  });

  auto failed = download(sha256_of(body));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), fmt::format("Could not write file: {}", no_space()));
  EXPECT_EQ(names_in(downloads()), std::vector<std::string>{"varkhold-season-2.zip"}) << "the partial file is gone";
  EXPECT_EQ(testing::read_text(downloads() / "varkhold-season-2.zip"), earlier);

  disk->drain();
  serve_body(body);
  auto next = download(sha256_of(body));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(testing::read_text(downloads() / "varkhold-season-2.zip"), body);
}

TEST_F(SeasonOnAFullDisk, AnInstallationThatCannotFitIsRefusedBeforeTheStagingFolder) {
  const std::string sha256 = publish(season_files(kMiB + 100));
  fs::create_directories(root());
  disk->fill(kMiB);

  auto refused = t->call("install_game", {{"installationRoot", root().string()}, {"season", 2},
                                         {"expectedSha256", sha256}, {"operationId", "op-2"}});
  ASSERT_FALSE(refused);
  // Each file takes whole blocks: the executable one, the data 257.
  EXPECT_EQ(refused.error(), fmt::format("Not enough free space in {}: {} bytes needed, {} bytes free",
                                         canonical_text(root()), 258 * 4096, kMiB));
  EXPECT_TRUE(names_in(root()).empty());

  disk->drain();
  auto next = t->call("install_game", {{"installationRoot", root().string()}, {"season", 2},
                                      {"expectedSha256", sha256}, {"operationId", "op-2"}});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(names_in(root()), std::vector<std::string>{"Season 2"});
}

TEST_F(SeasonOnAFullDisk, AnInstallationMeetingAFullDiskLeavesNoStagingFolder) {
  const std::string sha256 = publish(season_files(kMiB));
  fs::create_directories(root());

  ActingEvents filling([&] { disk->fill(); });
  auto failed = install_season(install_request(sha256), filling);
  ASSERT_FALSE(failed);
  // The next file is created, and its first write meets the full disk. Wine alone already
  // fails the creation: it refuses to set an empty new file's end to 0 on a full disk.
  EXPECT_EQ(failed.error(), fmt::format("{}: {}", testing::running_under_wine() ? "Cannot create game file" : "Extraction failed",
                                        no_space()));
  EXPECT_TRUE(names_in(root()).empty()) << "neither a staging folder nor a season folder";

  disk->drain();
  ActingEvents quiet({});
  auto next = install_season(install_request(sha256), quiet);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(testing::read_text(root() / "Season 2" / "game" / "archive.rpa"), incompressible(kMiB));
}

}  // namespace
}  // namespace vk
