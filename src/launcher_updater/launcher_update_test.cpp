// The five self-update commands through the real bridge program, built with a release key of
// the test build and a release channel on a local HTTPS server, with signatures made by the
// minisign program.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <map>
#include <sstream>

#include "launcher_updater/minisign_tool.h"
#include "config/config.h"
#include "testing/bridge_process.h"
#include "testing/scratch_dir.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"
#include "testing/wait.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SignatureFormat;
using testing::TlsConnection;

// The paths the local server routes; a request for any other path gets 404. The season path serves
// the archive in InstallWaitsForSeasonDownloadsAndKeepsTheBytes.
constexpr std::string_view kChannelPath = "/channels/linux-baseline-1.0.0/linux-machine/latest.json";
constexpr std::string_view kInstallerPath = "/launcher/1.1.0/installer";
constexpr std::string_view kSeasonPath = "/varkhold-downloads/s1.zip";

// The certificates are made for this name, and VARKHOLD_DEV_CONNECT_TO sends the bridge's
// connections for it to the local server.
const std::string& host() {
  return compiled_config().hosts.storage_host;
}

// A function-local static, made once and shared by every test in the program.
const testing::TestCertificates& certificates() {
  static const auto made = testing::TestCertificates::make(host());
  return made;
}

// Signatures made with this pair are the accepted ones; a key pair made in a test stands for a
// foreign key.
const testing::MinisignKeyPair& release_key() {
  static const testing::MinisignKeyPair key{fs::path(VK_UPDATER_TEST_KEYS) / "release.pub",
                                            fs::path(VK_UPDATER_TEST_KEYS) / "release.key"};
  return key;
}

/// An installer that records its arguments, the modes of itself and its folder and the launcher
/// it waits for (the record appears complete, by rename), padded so that its download arrives in
/// many chunks.
std::string recording_installer() {
  // The record is written to "<record>.writing" and then moved, so a reader never sees it half
  // written. It lists each argument on its own line, then the modes of the script and its folder,
  // then the handover pid and start time. The 600000 padding bytes make the download arrive in
  // many chunks.
  return "#!/bin/sh\n"
         "r=\"$VK_TEST_INSTALLER_RECORD\"\n"
         "{ printf '%s\\n' \"$@\"; stat -c %a \"$0\" \"$(dirname \"$0\")\";"
         " echo \"$VARKHOLD_HANDOVER_PID $VARKHOLD_HANDOVER_START\"; } > \"$r.writing\" && mv "
         "\"$r.writing\" \"$r\"\n"
         "exit 0\n# " +
         std::string(600'000, 'x') + "\n";
}

/// A local release host (which also answers for season archives) and a bridge talking to it.
class LauncherUpdate : public ::testing::Test {
 protected:
  using Route = std::function<void(TlsConnection&)>;

  // The handler runs for each request on the server's side. Routes are looked up and hits counted
  // under the mutex, but the handler is called after the lock is released, so a route that blocks
  // does not stall `hits_of` or other requests.
  LauncherUpdate()
      : server(certificates(), [this](TlsConnection& c) {
          Route handler;
          {
            std::lock_guard lock(mutex);
            // The query string is cut off, so hits are counted per path; unknown paths are counted
            // too.
            const auto path = c.target().substr(0, c.target().find('?'));
            ++hits[path];
            if (auto it = routes.find(path); it != routes.end()) handler = it->second;
          }
          if (handler) {
            handler(c);
          } else {
            c.send_head(404, "Not Found", {"Content-Length: 0"});
          }
        }) {
    // The CA file is what VARKHOLD_DEV_CA_FILE points at, and "tmp" is the default TMPDIR. Every
    // test starts with 1.1.0 published and correctly signed.
    testing::write_text(scratch / "ca.pem", certificates().ca_pem);
    fs::create_directories(scratch / "tmp");
    publish("1.1.0", installer, sign(installer, "varkhold-launcher 1.1.0 linux-x86_64"));
  }

  // A replaced route takes effect on the next request, also for bridges already running.
  void route(std::string_view path, Route handler) {
    std::lock_guard lock(mutex);
    routes[std::string(path)] = std::move(handler);
  }

  // `operator[]` inserts a zero for a path never requested, so such a path reads as 0.
  int hits_of(std::string_view path) {
    std::lock_guard lock(mutex);
    return hits[std::string(path)];
  }

  static void serve_body(TlsConnection& c, const std::string& body) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
    c.send(body);
  }

  // Each call writes a newly numbered file, so earlier signed files are never overwritten. The
  // default is the prehashed format with the release key.
  std::string sign(const std::string& bytes, std::string_view trusted_comment,
                   SignatureFormat format = SignatureFormat::prehashed,
                   const testing::MinisignKeyPair& key = release_key()) {
    const auto file = scratch / fmt::format("signed-{}", ++signed_files);
    testing::write_text(file, bytes);
    return testing::minisign_sign(key, file, trusted_comment, format);
  }

  Json channel_document(std::string_view version, std::string_view signature,
                        std::optional<std::string> notes = "Faster game updates.") {
    // The trusted comment names release and platform; signatures for another version or platform
    // are refused in DownloadsOnlyInstallersSignedForThisReleaseWithTheReleaseKey.
    Json platform = {{"url", fmt::format("https://{}{}", host(), kInstallerPath)}, {"signature", signature}};
    Json document = {{"version", version}, {"pub_date", "2026-12-01T12:00:00Z"}};
    // Notes passed as nullopt become JSON null; the last test shows the check then answers without
    // a "notes" key.
    document["notes"] = notes ? Json(*notes) : Json(nullptr);
    // The windows-x86_64 entry has no usable signature, yet checks still succeed, so the bridge
    // reads only the linux-x86_64 entry.
    document["platforms"] = {{"windows-x86_64", {{"url", "https://elsewhere/i.exe"}, {"signature", "x"}}},
                             {"linux-x86_64", platform}};
    return document;
  }

  /// The channel offers `version`, the installer path serves `served`.
  void publish(std::string_view version, std::string served, std::string_view signature) {
    publish_document(channel_document(version, signature));
    route(kInstallerPath, [served = std::move(served)](TlsConnection& c) { serve_body(c, served); });
  }

  void publish_document(const Json& document) {
    route(kChannelPath, [text = document.dump()](TlsConnection& c) { serve_body(c, text); });
  }

  std::unique_ptr<testing::BridgeProcess> start_bridge(
      std::string_view program = "varkhold-bridge-updater-test",
      std::map<std::string, std::string> environment = {}) {
    // `std::map::insert` keeps keys the caller already set, so a test's own TMPDIR wins over
    // scratch/tmp.
    environment.insert({{"XDG_DATA_HOME", (scratch / "data").string()},
                        {"HOME", scratch.path().string()},
                        {"TMPDIR", (scratch / "tmp").string()},
                        {"VK_TEST_INSTALLER_RECORD", record().string()},
                        {"VARKHOLD_DEV_CONNECT_TO", server.connect_to(host())},
                        {"VARKHOLD_DEV_CA_FILE", (scratch / "ca.pem").string()}});
    return std::make_unique<testing::BridgeProcess>(environment, testing::build_dir() / "bin" / program);
  }

  fs::path record() const { return scratch / "installer-record.txt"; }

  /// Sends a command without waiting for its answer; the id to wait on.
  int send(testing::BridgeProcess& bridge, const std::string& cmd) {
    // Ids count up from 1001, away from the fixed id 99 the tests use for the final install.
    const int id = 1000 + ++sent;
    bridge.send(Json{{"id", id}, {"cmd", cmd}, {"args", Json::object()}});
    return id;
  }

  static Json error(std::string_view code) { return Json{{"error", code}}; }
  static Json ok(Json value) { return Json{{"ok", std::move(value)}}; }
  // The id is removed so an answer compares equal to `ok(...)` or `error(...)`.
  static Json result_of(const Json& answer) {
    Json r = answer;
    r.erase("id");
    return r;
  }
  static Json call(testing::BridgeProcess& bridge, const std::string& cmd) {
    return result_of(bridge.call(cmd));
  }

  // These are declared before `server`, so they exist before its handler can run and are destroyed
  // after it.
  testing::ScratchDir scratch;
  std::mutex mutex;
  std::map<std::string, Route> routes;
  std::map<std::string, int> hits;
  testing::TlsTestServer server;
  const std::string installer = recording_installer();
  int signed_files = 0;
  int sent = 0;
};

// The offer from the release each test publishes at first, without a "did_not_start" mark.
const Json kOffered = {{"available", true}, {"version", "1.1.0"}, {"notes", "Faster game updates."}};

TEST_F(LauncherUpdate, ReportsItsConfigurationAndRefusesEverythingWhenNotConfigured) {
  auto configured = start_bridge();
  EXPECT_EQ(call(*configured, "launcher_update_info"), ok({{"version", compiled_config().identity.version},
                                                           {"development", false},
                                                           {"configured", true},
                                                           {"requires_system_authorization", false}}));

  // The same build with a plain-http release channel.
  auto bridge = start_bridge("varkhold-bridge-updater-unconfigured");
  EXPECT_EQ(call(*bridge, "launcher_update_info")["ok"]["configured"], false);
  // Discard is not in the list because it has no configuration check.
  for (const char* cmd : {"check_launcher_update", "download_launcher_update", "install_launcher_update"}) {
    EXPECT_EQ(call(*bridge, cmd), error("UPDATER_NOT_CONFIGURED")) << cmd;
  }
  // No channel request shows that the refusals come before any network use.
  EXPECT_EQ(hits_of(kChannelPath), 0);
}

TEST_F(LauncherUpdate, ChecksDownloadsWithProgressAndHandsOverToTheInstaller) {
  auto bridge = start_bridge();
  EXPECT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  EXPECT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));

  const auto events = bridge->take_events();
  // At least the opening event with nulls, one percent step and the closing 100.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "launcher-update-progress");
  EXPECT_EQ(events.front()["payload"].dump(),
            R"({"phase":"downloading","downloaded_bytes":0,"total_bytes":null,"percent":null})");
  double last_whole = -1;
  // The middle events know the total from Content-Length. Their whole percent rises strictly and
  // stays at or below 99, so 100 appears only in the last event.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const Json& p = events[i]["payload"];
    EXPECT_EQ(p["total_bytes"], installer.size());
    const double whole = std::floor(p["percent"].get<double>());
    EXPECT_GT(whole, last_whole);
    EXPECT_LE(p["percent"].get<double>(), 99.0);
    last_whole = whole;
  }
  EXPECT_EQ(
      events.back()["payload"].dump(),
      fmt::format(R"({{"phase":"downloading","downloaded_bytes":{0},"total_bytes":{0},"percent":100.0}})",
                  installer.size()));

  // Both are answered from memory now.
  EXPECT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  EXPECT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));
  // A single hit on each path proves that the second check and download were answered from memory.
  EXPECT_EQ(hits_of(kChannelPath), 1);
  EXPECT_EQ(hits_of(kInstallerPath), 1);
  EXPECT_TRUE(bridge->take_events().empty());

  // The installer is told which process to wait for, by its id and its start time.
  const std::string stat = testing::read_text(fs::path("/proc") / std::to_string(bridge->pid()) / "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string started;
  for (int field = 3; field <= 22; ++field) fields >> started;
  // The arguments "--", "--install-mode" and "passive", mode 700 for the installer and its folder,
  // then the pid and start time of the bridge.
  const std::string expected = fmt::format("--\n--install-mode\npassive\n700\n700\n{} {}\n", bridge->pid(), started);

  bridge->send(Json{{"id", 99}, {"cmd", "install_launcher_update"}, {"args", Json::object()}});
  // A successful install ends the bridge with 0 and hands over to the installer.
  EXPECT_EQ(bridge->wait_exit(), 0);
  // The detached installer may still be writing its record when the launcher has exited.
  testing::wait_until([&] { return testing::read_text(record()) == expected; });
  EXPECT_EQ(testing::read_text(record()), expected);
}

TEST_F(LauncherUpdate, MarksTheReleaseTheInstallerRolledBackAndForgetsAMemoryThatNoLongerMatters) {
  const fs::path memory =
      scratch / "data" / compiled_config().identity.identifier / "rolled-back-launcher-version";
  struct Case {
    const char* remembered;
    bool did_not_start;
    bool kept;
  };
  // The channel offers 1.1.0 to the running 1.0.8.
  for (const Case& c :
       {Case{"1.1.0\n", true, true}, Case{"1.2.0\n", false, true}, Case{"1.0.9\n", false, false},
        Case{"1.0.8\n", false, false}, Case{"not a version\n", false, false}}) {
    fs::create_directories(memory.parent_path());
    testing::write_text(memory, c.remembered);
    auto bridge = start_bridge();
    Json expected = kOffered;
    if (c.did_not_start) expected["did_not_start"] = true;
    EXPECT_EQ(call(*bridge, "check_launcher_update"), ok(expected)) << c.remembered;
    // Answered from memory once downloaded, with the same mark.
    ASSERT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr)) << c.remembered;
    EXPECT_EQ(call(*bridge, "check_launcher_update"), ok(expected)) << c.remembered;
    // Checked after both checks: keeping or deleting is decided when the offer is made.
    EXPECT_EQ(fs::exists(memory), c.kept) << c.remembered;
  }
}

TEST_F(LauncherUpdate, NeverOffersTheRunningOrAnOlderVersion) {
  // A prerelease of the running version counts as older, like the lower versions.
  for (const char* version : {"1.0.8", "1.0.7", "0.9.0", "1.0.8-rc.1"}) {
    publish(version, installer, sign(installer, fmt::format("varkhold-launcher {} linux-x86_64", version)));
    auto bridge = start_bridge();
    EXPECT_EQ(call(*bridge, "check_launcher_update"), ok({{"available", false}})) << version;
    // A check that offers nothing leaves the state idle.
    EXPECT_EQ(call(*bridge, "download_launcher_update"), error("UPDATER_NO_UPDATE")) << version;
  }
}

TEST_F(LauncherUpdate, AnUnusableChannelAnswerFailsTheCheckAndLeavesNothingToDownload) {
  const auto signature = sign(installer, "varkhold-launcher 1.1.0 linux-x86_64");
  // An installer URL over plain http, a version without a patch number, and a document that is not
  // an object each fail the check and leave nothing offered.
  Json http_download = channel_document("1.1.0", signature);
  http_download["platforms"]["linux-x86_64"]["url"] = fmt::format("http://{}{}", host(), kInstallerPath);
  Json broken = channel_document("1.1", signature);
  for (const Json& document : {http_download, broken, Json("not a channel")}) {
    publish_document(document);
    auto bridge = start_bridge();
    EXPECT_EQ(call(*bridge, "check_launcher_update"), error("UPDATER_CHECK_FAILED")) << document.dump();
    EXPECT_EQ(call(*bridge, "download_launcher_update"), error("UPDATER_NO_UPDATE"));
  }
  // An HTTP error from the channel fails the check too.
  route(kChannelPath,
        [](TlsConnection& c) { c.send_head(500, "Internal Server Error", {"Content-Length: 0"}); });
  auto bridge = start_bridge();
  EXPECT_EQ(call(*bridge, "check_launcher_update"), error("UPDATER_CHECK_FAILED"));
}

TEST_F(LauncherUpdate, DownloadsOnlyInstallersSignedForThisReleaseWithTheReleaseKey) {
  const auto stranger = testing::make_minisign_key_pair(scratch.path(), "stranger");
  const std::string comment = "varkhold-launcher 1.1.0 linux-x86_64";
  std::string tampered_comment = sign(installer, comment);
  // Only the version inside the trusted comment changes; the signature bytes stay as they were.
  tampered_comment.replace(tampered_comment.find("1.1.0"), 5, "1.1.1");
  struct Case {
    const char* what;
    std::string served;
    std::string signature;
  };
  const std::vector<Case> refused = {
      {"tampered installer", installer + "\n", sign(installer, comment)},
      {"tampered trusted comment", installer, tampered_comment},
      {"another key", installer, sign(installer, comment, SignatureFormat::prehashed, stranger)},
      {"signature of another release", installer, sign(installer, "varkhold-launcher 1.0.9 linux-x86_64")},
      {"signature for another platform", installer,
       sign(installer, "varkhold-launcher 1.1.0 windows-x86_64")},
  };
  for (const auto& c : refused) {
    publish("1.1.0", c.served, c.signature);
    auto bridge = start_bridge();
    // Hits add up across bridges within one test, so the count before each case is taken as the
    // base.
    const int before = hits_of(kInstallerPath);
    ASSERT_EQ(call(*bridge, "check_launcher_update")["ok"]["available"], true) << c.what;
    EXPECT_EQ(call(*bridge, "download_launcher_update"), error("UPDATER_DOWNLOAD_FAILED")) << c.what;
    // Still available: a second request fetches again.
    EXPECT_EQ(call(*bridge, "download_launcher_update"), error("UPDATER_DOWNLOAD_FAILED")) << c.what;
    // Two more hits show that each failed download fetched again instead of keeping the refused
    // bytes.
    EXPECT_EQ(hits_of(kInstallerPath), before + 2) << c.what;
    // A refused download never reaches the downloaded state.
    EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_NOT_DOWNLOADED")) << c.what;
  }

  // A signature in the legacy format is also accepted.
  publish("1.1.0", installer, sign(installer, comment, SignatureFormat::legacy));
  auto bridge = start_bridge();
  EXPECT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  EXPECT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));
}

TEST_F(LauncherUpdate, OneOperationAtATime) {
  // The route sends the first 1000 bytes and then blocks until the promise is set, keeping the
  // download in progress.
  std::promise<void> release;
  auto released = release.get_future().share();
  route(kInstallerPath, [this, released](TlsConnection& c) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", installer.size())});
    c.send(installer.substr(0, 1000));
    released.wait();
    c.send(installer.substr(1000));
  });
  auto bridge = start_bridge();
  ASSERT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  const int first = send(*bridge, "download_launcher_update");
  // Two requests, the check's and the installer's, mean the download has started and holds the
  // updater.
  ASSERT_TRUE(server.wait_for_requests(2));
  for (const char* cmd : {"download_launcher_update", "check_launcher_update", "install_launcher_update",
                          "discard_launcher_update"}) {
    // Discard is refused too while another operation holds the updater.
    EXPECT_EQ(call(*bridge, cmd), error("UPDATER_BUSY")) << cmd;
  }
  release.set_value();
  EXPECT_EQ(result_of(bridge->answer(first)), ok(nullptr));
  EXPECT_EQ(hits_of(kInstallerPath), 1);

  // After discard, install and download both find nothing.
  EXPECT_EQ(call(*bridge, "discard_launcher_update"), ok(nullptr));
  EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_NOT_DOWNLOADED"));
  EXPECT_EQ(call(*bridge, "download_launcher_update"), error("UPDATER_NO_UPDATE"));
}

TEST_F(LauncherUpdate, InstallNeedsADownloadFirstAndKeepsTheOffer) {
  auto bridge = start_bridge();
  EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_NOT_DOWNLOADED"));
  ASSERT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  // The failed install kept the offer, so the download still succeeds.
  EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_NOT_DOWNLOADED"));
  EXPECT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));
}

TEST_F(LauncherUpdate, InstallWaitsForSeasonDownloadsAndKeepsTheBytes) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // The season route sends its headers and blocks, keeping the season download running.
  route(kSeasonPath, [released](TlsConnection& c) {
    c.send_head(200, "OK", {"Content-Length: 10"});
    released.wait();
    c.send("0123456789");
  });
  auto bridge = start_bridge();
  ASSERT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  ASSERT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));
  // The id is taken by hand, the same way `send` does, because this command carries arguments.
  const int season = 1000 + ++sent;
  bridge->send(Json{{"id", season},
                    {"cmd", "download_game"},
                    {"args",
                     {{"season", 1},
                      {"url", fmt::format("https://{}{}", host(), kSeasonPath)},
                      {"expectedSha256", std::string(64, '0')}}}});
  // Once the season request has arrived, the download is running and install must wait for it.
  testing::wait_until([&] { return hits_of(kSeasonPath) != 0; });
  EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_GAME_BUSY"));
  release.set_value();
  // Only the error is checked; how the season download ends does not matter here.
  EXPECT_TRUE(bridge->answer(season).contains("error"));  // the digest does not match; either way it ended

  bridge->take_events();
  // The refused install kept the downloaded release, so the check still offers it.
  EXPECT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  bridge->send(Json{{"id", 99}, {"cmd", "install_launcher_update"}, {"args", Json::object()}});
  EXPECT_EQ(bridge->wait_exit(), 0);
  // One installer hit in all: the install used the bytes kept from before.
  EXPECT_EQ(hits_of(kInstallerPath), 1);
}

TEST_F(LauncherUpdate, InstallWaitsForARunningGameToEnd) {
  // A season whose game shows no window and runs until told to stop.
  const auto root = scratch / "games";
  const auto stop = scratch / "stop-game";
  // The script loops until the stop file exists and never shows a window, so the game keeps
  // running.
  testing::write_text(root / "Season 1" / "Varkhold_Chap_10_S1.exe",
                      fmt::format("#!/bin/sh\nwhile [ ! -e '{}' ]; do sleep 0.05; done\n", stop.string()));
  fs::permissions(root / "Season 1" / "Varkhold_Chap_10_S1.exe", fs::perms::owner_all);
  // The 200 ms start limit makes launch_game answer GAME_START_TIMEOUT quickly while the game
  // keeps running.
  auto bridge = start_bridge("varkhold-bridge-updater-test", {{"VARKHOLD_DEV_GAME_START_LIMIT_MS", "200"}});
  ASSERT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  ASSERT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));
  ASSERT_EQ(result_of(bridge->call("launch_game", {{"installationRoot", root.string()}, {"season", 1}})),
            ok("GAME_START_TIMEOUT"));

  EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_GAME_BUSY"));
  testing::write_text(stop, "");
  // Once the game has ended, the kept bytes are installed.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(50ms);
    const int id = send(*bridge, "install_launcher_update");
    if (auto exited = bridge->wait_exit(300ms)) {
      EXPECT_EQ(*exited, 0);
      break;
    }
    ASSERT_EQ(result_of(bridge->answer(id)), error("UPDATER_GAME_BUSY"));
  }
  EXPECT_EQ(hits_of(kInstallerPath), 1);
  EXPECT_TRUE(testing::wait_until([&] { return fs::exists(record()); }));
}

TEST_F(LauncherUpdate, AFailedHandOverKeepsTheDownloadForAnotherTry) {
  // The temporary folder is missing at first, so the installer cannot be written.
  const auto temp = scratch / "later-tmp";
  // The environment given here overrides the default TMPDIR with a folder that does not exist yet.
  auto bridge = start_bridge("varkhold-bridge-updater-test", {{"TMPDIR", temp.string()}});
  ASSERT_EQ(call(*bridge, "check_launcher_update"), ok(kOffered));
  ASSERT_EQ(call(*bridge, "download_launcher_update"), ok(nullptr));
  EXPECT_EQ(call(*bridge, "install_launcher_update"), error("UPDATER_INSTALL_FAILED"));
  // No record shows the installer never ran.
  EXPECT_FALSE(fs::exists(record()));

  // Once the folder exists, the same kept bytes install without a second download.
  fs::create_directories(temp);
  bridge->send(Json{{"id", 99}, {"cmd", "install_launcher_update"}, {"args", Json::object()}});
  EXPECT_EQ(bridge->wait_exit(), 0);
  EXPECT_EQ(hits_of(kInstallerPath), 1);
  EXPECT_TRUE(testing::wait_until([&] { return fs::exists(record()); }));
}

TEST_F(LauncherUpdate, DropsAReleaseThatIsNoLongerNewerThanTheRunningLauncher) {
  // In-process, so the running version can change between commands as after an outside update.
  testing::TestContext t(scratch / "data");
  Config running_old = compiled_config();
  // The release key's public half and the local channel as the only endpoint, the way the bridge
  // program is configured.
  running_old.updater["pubkey"] = testing::base64_of_file(release_key().public_key);
  running_old.updater["endpoints"] = Json::array({fmt::format("https://{}{}", host(), kChannelPath)});
  Config running_new = running_old;
  // `as_new` runs the very version on offer, so that release is not newer for it.
  running_new.identity.version = "1.1.0";
  const NetworkOverrides network{{server.connect_to(host())}, scratch / "ca.pem"};
  CommandContext as_old{running_old, t.state, t.runtime, t.events, t.desktop, t.stores, network};
  CommandContext as_new{running_new, t.state, t.runtime, t.events, t.desktop, t.stores, network};
  // Invokes through the registry and blocks until the reply callback sets the promise; it relies
  // on the callback being called once.
  const auto run = [&](CommandContext& context, std::string_view name) {
    std::promise<Result<Json>> answer;
    t.registry.invoke(name, Json::object(), context, [&](Result<Json> r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
  };
  const auto refused = [](std::string_view code) { return Result<Json>(fail(std::string(code))); };

  ASSERT_EQ(run(as_old, "check_launcher_update"), Result<Json>(kOffered));
  // The refusal clears the offer, so the old launcher's download finds nothing, and the installer
  // is never requested.
  EXPECT_EQ(run(as_new, "download_launcher_update"), refused("UPDATER_DOWNLOAD_FAILED"));
  EXPECT_EQ(run(as_old, "download_launcher_update"), refused("UPDATER_NO_UPDATE"));
  EXPECT_EQ(hits_of(kInstallerPath), 0);

  ASSERT_EQ(run(as_old, "check_launcher_update"), Result<Json>(kOffered));
  ASSERT_EQ(run(as_old, "download_launcher_update"), Result<Json>(nullptr));
  EXPECT_EQ(run(as_new, "install_launcher_update"), refused("UPDATER_INSTALL_FAILED"));
  // The refused install dropped the downloaded bytes along with the offer.
  EXPECT_EQ(run(as_old, "install_launcher_update"), refused("UPDATER_NOT_DOWNLOADED"));
  // Checked as the new launcher, the same release is not offered at all.
  EXPECT_EQ(run(as_new, "check_launcher_update"), Result<Json>(Json{{"available", false}}));
}

TEST_F(LauncherUpdate, CutsReleaseNotesToTwentyThousandCharacters) {
  // 20001 characters of two to four bytes each: the cut falls on a character, not a byte.
  std::string expected;
  // `i % 3` takes each of the three sequences in turn, so byte count and character count differ
  // and a cut by bytes would split a character. One more two-byte character is appended below,
  // making 20001, and the check must answer the first 20000.
  for (int i = 0; i < 20000; ++i)
    expected += (i % 3 == 0) ? "\xC3\xA9" : (i % 3 == 1) ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
  publish_document(channel_document("1.1.0", sign(installer, "varkhold-launcher 1.1.0 linux-x86_64"),
                                    expected + "\xC3\xA9"));
  auto bridge = start_bridge();
  EXPECT_EQ(call(*bridge, "check_launcher_update")["ok"]["notes"], expected);
  const Json without_notes =
      channel_document("1.1.0", sign(installer, "varkhold-launcher 1.1.0 linux-x86_64"), std::nullopt);
  publish_document(without_notes);
  auto other = start_bridge();
  // Without notes, the answer has no "notes" key at all, not a null.
  EXPECT_EQ(call(*other, "check_launcher_update"), ok({{"available", true}, {"version", "1.1.0"}}));
}

}  // namespace
}  // namespace vk
