// install_game with hand-made archives in a scratch data folder and installation folder.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "seasons/downloads_folder.h"
#include "library/season_installer.h"
#include "seasons/file_digest.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "testing/app_data_home.h"
#include "testing/scratch_dir.h"
#include "testing/test_bytes.h"
#include "testing/test_context.h"
#include "testing/zip_writer.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using testing::incompressible;
using namespace std::string_literals;
using testing::ZipTestEntry;

// The executable name the installer requires at the top of the archive; entries built by
// executable() use it.
constexpr std::string_view kExecutable = "Varkhold_Season_2.exe";
// 20 × 2^30 bytes, the largest declared total that the scan accepts.
constexpr std::uint64_t kTwentyGiB = 21474836480;

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// 0100755 is the octal mode of a regular file that its owner, group and others can run. The
// default script is 20 bytes long, and the byte totals below count it as 20.
ZipTestEntry executable(std::string data = "#!/bin/sh\necho demo\n") {
  return ZipTestEntry::file(std::string(kExecutable), std::move(data), 0100755);
}

// Puts the app data folder and the installation root under one scratch folder. install() runs the
// real command through the test context, while some tests call install_season directly.
class InstallGame : public ::testing::Test {
 protected:
  InstallGame() { testing::use_app_data_home(scratch / "data"); }

  fs::path data_dir() const { return scratch / "data" / "com.varkhold.launcher"; }
  fs::path archive() const { return downloaded_archive(data_dir(), *find_season(2)); }
  fs::path root() const { return scratch / "games"; }
  fs::path target() const { return root() / "Season 2"; }
  // The folder the installer stages into before the season folder exists; every failure test
  // checks that it is gone.
  fs::path staging() const { return root() / "Season 2.installing"; }

  /// Publishes an archive for season 2 as a finished download; its digest.
  std::string publish(const std::vector<ZipTestEntry>& entries) {
    fs::create_directories(archive().parent_path());
    testing::write_zip(archive(), entries);
    // The digest is taken of the written file, so a published archive always matches it unless a
    // test edits the bytes afterwards.
    return *sha256_file(archive());
  }

  // A missing operation id is sent as JSON null rather than left out, and the progress events then
  // carry a null operation_id.
  Json args(const std::string& sha256, std::optional<std::string> operation_id = "op-7") const {
    Json a = {{"installationRoot", root().string()}, {"season", 2}, {"expectedSha256", sha256}};
    a["operationId"] = operation_id ? Json(*operation_id) : Json(nullptr);
    return a;
  }

  Result<Json> install(const std::string& sha256) { return t.call("install_game", args(sha256)); }

  // Progress payloads in the order the installation emitted them; phases() keeps only each
  // payload's phase name.
  std::vector<Json> progress() const { return t.events.payloads(kGameInstallProgress); }
  std::vector<std::string> phases() const {
    std::vector<std::string> names;
    for (const Json& p : progress()) names.push_back(p["phase"]);
    return names;
  }

  /// The failure left the installation folder without a season or a staging folder.
  void expect_nothing_installed() const {
    EXPECT_FALSE(fs::exists(target()));
    EXPECT_FALSE(fs::exists(staging()));
  }

  // Declared before t, so scratch already exists when t's initializer calls data_dir(). Members
  // are built in declaration order, before the constructor body runs.
  testing::ScratchDir scratch;
  testing::TestContext t{data_dir()};
};

TEST_F(InstallGame, ExtractsIntoTheSeasonFolderWithWholePercentProgress) {
  const std::string blob = incompressible(3'000'000);
  const std::string text(200'000, 'v');
  // The folder and the empty file add no bytes. The backslash name lands in game/script.rpy, and
  // "a/../readme.txt" resolves inside the season folder to readme.txt, unlike the escaping paths
  // refused elsewhere.
  std::vector<ZipTestEntry> entries{
      ZipTestEntry::folder("game/"),
      executable(),
      ZipTestEntry::file("game/blob.rpa", blob),
      [&] {
        auto stored = ZipTestEntry::file("game\\script.rpy", text);
        // Stored rather than deflated, so both supported methods are read in one installation.
        stored.deflate = false;
        return stored;
      }(),
      ZipTestEntry::file("game/saves/empty.txt", ""),
      ZipTestEntry::file("a/../readme.txt", "hello"),
  };
  // Many small files, so that whole percents are passed between entries as well as within one.
  std::uint64_t small_total = 0;
  // Sizes run from 20,000 to 20,149 bytes, so small_total is 150 × 20,000 plus 0+…+149, which is
  // 3,011,175.
  for (unsigned i = 0; i < 150; ++i) {
    entries.push_back(ZipTestEntry::file(fmt::format("game/tl/{}.rpy", i), incompressible(20'000 + i, i + 2)));
    small_total += 20'000 + i;
  }
  const std::string sha256 = publish(entries);

  // The digest is sent in capitals, so the expected digest must be compared without case.
  auto result = install(upper(sha256));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, target().string());
  EXPECT_EQ(testing::read_text(target() / "game" / "blob.rpa"), blob);
  EXPECT_EQ(testing::read_text(target() / "game" / "script.rpy"), text);
  EXPECT_EQ(testing::read_text(target() / "game" / "saves" / "empty.txt"), "");
  EXPECT_EQ(testing::read_text(target() / "readme.txt"), "hello");
  // (Windows has no execute bit: there a program is known by its ".exe" ending.)
  const auto can_run = [](const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  EXPECT_TRUE(can_run(target() / kExecutable)) << "the executable keeps its execute permission";
  EXPECT_FALSE(can_run(target() / "readme.txt"));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_TRUE(fs::exists(archive())) << "the archive stays in the downloads folder";

  const auto events = progress();
  // With these sizes: 20 + 3,000,000 + 200,000 + 5 + 3,011,175 = 6,211,200 bytes. Folders and the
  // empty file count nothing.
  const std::uint64_t total = 20 + blob.size() + text.size() + 5 + small_total;
  ASSERT_GE(events.size(), 4u);
  // Verifying comes before the total is known, so percent and total_bytes are null there.
  EXPECT_EQ(events.front(), (Json{{"operation_id", "op-7"}, {"phase", "verifying"}, {"percent", nullptr},
                                  {"extracted_bytes", 0}, {"total_bytes", nullptr}}));
  // Installing opens at 0.0 percent with the total found by the scan.
  EXPECT_EQ(events[1], (Json{{"operation_id", "op-7"}, {"phase", "installing"}, {"percent", 0.0},
                             {"extracted_bytes", 0}, {"total_bytes", total}}));
  EXPECT_EQ(events.back(), (Json{{"operation_id", "op-7"}, {"phase", "complete"}, {"percent", 100.0},
                                 {"extracted_bytes", total}, {"total_bytes", total}}));
  // While copying: bytes grow, whole percents rise strictly up to the event that reaches the
  // declared total, and nothing passes 99 before "complete".
  std::uint64_t last_bytes = 0;
  std::optional<double> last_whole;
  // Skips the first two events and the last one, leaving only the copying events between
  // installing's start and complete.
  for (std::size_t i = 2; i + 1 < events.size(); ++i) {
    const Json& e = events[i];
    EXPECT_EQ(e["phase"], "installing");
    EXPECT_EQ(e["total_bytes"], total);
    const auto bytes = e["extracted_bytes"].get<std::uint64_t>();
    const double percent = e["percent"].get<double>();
    EXPECT_GT(bytes, last_bytes);
    EXPECT_LE(percent, 99.0);
    // Percent is the plain ratio capped at 99. For example, 3,105,600 of 6,211,200 bytes gives
    // exactly 50.0, and reaching the full total still reports 99 until complete reports 100.
    EXPECT_DOUBLE_EQ(percent, std::min(99.0, static_cast<double>(bytes) / static_cast<double>(total) * 100.0));
    // Every copying event except the one that reaches the total must cross a new whole percent.
    // That event is exempt because its capped 99 may share a floor with the event before it.
    if (bytes != total && last_whole) {
      EXPECT_GT(std::floor(percent), *last_whole);
    }
    last_whole = std::floor(percent);
    last_bytes = bytes;
  }
  EXPECT_EQ(last_bytes, total) << "reaching the declared total is always reported";
  // At least 40 copying events are expected besides the verifying event and the first installing
  // event.
  EXPECT_GE(events.size(), 2u + 40u);
}

TEST_F(InstallGame, RefusesUnsafeEntriesBeforeWritingAnything) {
  // Each archive ends with one escaping, NUL-containing, absolute, drive-letter or symbolic-link
  // entry.
  const struct {
    ZipTestEntry entry;
    std::string_view error;
  } cases[] = {
      {ZipTestEntry::file("../evil.txt", "x"), "ZIP contains an unsafe path"},
      {ZipTestEntry::file("a/../../b.txt", "x"), "ZIP contains an unsafe path"},
      {ZipTestEntry::file("evil\0.txt"s, "x"), "ZIP contains an unsafe path"},
      {ZipTestEntry::file("/tmp/evil.txt", "x"), "ZIP contains an unsafe path"},
      {ZipTestEntry::file("C:\\evil.txt", "x"), "ZIP contains an unsafe path"},
      {ZipTestEntry::symlink("game/link", "/etc/passwd"), "ZIP contains a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.name);
    t.events.clear();
    // The bad entry comes last, so a scan that wrote as it went would have left files behind.
    const std::string sha256 = publish({executable(), ZipTestEntry::file("game/a.txt", "a"), c.entry});
    auto result = install(sha256);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // Only verifying is reported: these entries are refused before extraction begins, so no
    // staging folder is made.
    EXPECT_EQ(phases(), std::vector<std::string>{"verifying"});
    expect_nothing_installed();
  }
  // Neither the folder above the root nor /tmp received the escaping file.
  EXPECT_FALSE(fs::exists(scratch / "evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
}

TEST_F(InstallGame, RefusesNamesWindowsCannotHoldAndRemovesTheStagingFolder) {
  // A name ending in a dot, a folder ending in a space, and a colon that names an alternate
  // stream.
  for (const std::string name : {"docs/readme.", "docs /readme.txt", "file.txt:stream"}) {
    SCOPED_TRACE(name);
    t.events.clear();
    const std::string sha256 = publish({ZipTestEntry::file(name, "x"), executable()});
    auto result = install(sha256);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "ZIP contains an invalid Windows path");
    // Unlike the unsafe paths, these names pass the scan and are refused once installing has
    // begun, so the staging folder existed and had to be removed.
    EXPECT_EQ(phases(), (std::vector<std::string>{"verifying", "installing"}));
    expect_nothing_installed();
  }
}

TEST_F(InstallGame, AcceptsAtMostOneHundredThousandEntries) {
  // Exactly 100,000 entries pass the scan; one more is refused with its own message.
  for (const std::size_t count : {100000u, 100001u}) {
    SCOPED_TRACE(count);
    t.events.clear();
    // The first entry stops the extraction at once, so an accepted archive shows itself by the
    // error that comes after the scan.
    std::vector<ZipTestEntry> entries{ZipTestEntry::file("stop.", "")};
    for (std::size_t i = 1; i < count; ++i) entries.push_back(ZipTestEntry::file(fmt::format("f{}", i), ""));
    auto result = install(publish(entries));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), count == 100000 ? "ZIP contains an invalid Windows path" : "The ZIP contains too many entries");
    expect_nothing_installed();
  }
}

TEST_F(InstallGame, LimitsTheDeclaredTotalToTwentyGiB) {
  // Two halves summing to exactly 20 GiB pass, and one byte more is refused. The sum of 1 and
  // UINT64_MAX does not fit in 64 bits and gives its own size error instead of the limit's.
  const struct {
    std::vector<std::uint64_t> declared;
    std::optional<std::string> error;  ///< none: the scan passes
  } cases[] = {
      {{kTwentyGiB / 2, kTwentyGiB / 2}, std::nullopt},
      {{kTwentyGiB / 2, kTwentyGiB / 2 + 1}, "ZIP exceeds the maximum installation size"},
      {{1, UINT64_MAX}, "Invalid archive size"},
  };
  for (const auto& c : cases) {
    t.events.clear();
    std::vector<ZipTestEntry> entries;
    for (std::size_t i = 0; i < c.declared.size(); ++i) {
      auto entry = ZipTestEntry::file(fmt::format("big{}.bin", i), "");
      // The entry declares a size it does not hold, so the scan sees huge totals without gigabytes
      // being written.
      entry.declared_size = c.declared[i];
      entries.push_back(entry);
    }
    auto result = install(publish(entries));
    ASSERT_FALSE(result) << "the entries hold nothing of what they declare";
    if (c.error) {
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_EQ(phases(), std::vector<std::string>{"verifying"});
    } else {
      ASSERT_EQ(phases(), (std::vector<std::string>{"verifying", "installing"})) << result.error();
      // A passing scan reports the declared sum as the installing total.
      EXPECT_EQ(progress()[1]["total_bytes"], kTwentyGiB);
    }
    expect_nothing_installed();
  }
}

TEST_F(InstallGame, StopsEntriesWhoseDataDiffersFromTheirDeclaredSize) {
  const struct {
    std::uint64_t declared;
    std::string data;
    std::string_view error;
    std::uint64_t counted;  ///< bytes written before the failure, the executable's 20 included
  } cases[] = {
      // Declares little, inflates to much more: stopped at the first buffer, whatever the limit.
      {10, std::string(8 << 20, '\0'), "Extraction failed: Entry data is longer than its declared size", 20},
      {200'000, std::string(100'000, 'd'), "Extraction failed: Entry data is shorter than its declared size", 100'020},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    auto entry = ZipTestEntry::file("game/data.bin", c.data);
    entry.declared_size = c.declared;
    auto result = install(publish({executable(), entry}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // The last event shows how far the copy got. In the first case only the executable's 20 bytes
    // were counted; in the second, those 20 plus the 100,000 written before the short entry ended.
    EXPECT_EQ(progress().back()["extracted_bytes"], c.counted);
    expect_nothing_installed();
  }
}

TEST_F(InstallGame, RefusesACorruptedEntryAndRemovesTheStagingFolder) {
  // Stored, so "MARK" appears in the archive as plain bytes and one of them can be changed in
  // place.
  auto stored = ZipTestEntry::file("game/data.bin", std::string(100'000, 'd') + "MARK");
  stored.deflate = false;
  publish({executable(), stored});
  std::string bytes = testing::read_text(archive());
  bytes[bytes.find("MARK")] = 'X';
  testing::write_text(archive(), bytes);

  // The digest is taken after the change, so verification passes and only extraction can notice
  // the altered data.
  auto result = install(*sha256_file(archive()));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Extraction failed: ")) << result.error();
  expect_nothing_installed();
}

TEST_F(InstallGame, InstallsPathsPastTheOld260CharacterLimitAndNamesOutsideASCII) {
  // Five folders of 60 characters below the season folder: well past 260 characters in all.
  std::string deep = "game";
  // deep is "game" plus five parts of a slash and 60 characters: 4 + 5 × 61 = 309 characters
  // before the file's own name.
  for (char c : std::string("abcde")) deep += "/" + std::string(60, c);
  // The file name is given as UTF-8 bytes containing characters outside ASCII.
  const std::string utf8_name = deep + "/saves/\xc3\xa9t\xc3\xa9-\xd0\x96.txt";
  const std::string sha256 = publish({executable(), ZipTestEntry::file(utf8_name, "deep")});

  auto result = install(sha256);
  ASSERT_TRUE(result) << result.error();
  fs::path file = target();
  // path_from_utf8 gives the native path, and its parts are joined onto the season folder with the
  // platform's separator.
  for (const auto& part : fs::path(platform::path_from_utf8(utf8_name))) file /= part;
  EXPECT_GT(platform::utf8_of(file).size(), 260u);
  EXPECT_EQ(platform::read_file(file), Result<std::string>("deep"));
}

TEST_F(InstallGame, ExtractsTheVerifiedFileEvenWhenThePathIsReplaced) {
  // Once verification starts, another archive is renamed over the downloaded one: what is
  // extracted must still be the archive whose digest was checked.
  const std::string sha256 = publish({executable("verified")});
  // A second archive with the same executable name but other contents, ready to replace the
  // published one.
  testing::write_zip(scratch / "other.zip", {executable("swapped in")});

  // On Windows a file open for reading cannot be replaced at all, which protects it the same way.
  struct SwapOnVerify : EventSink {
    fs::path from, to;
    bool swapped = false;
    bool emit(std::string_view, const Json& payload) override {
      std::error_code error;
      if (payload["phase"] == "verifying") fs::rename(from, to, error);
      // swapped records that the rename really happened, so a pass cannot come from a rename that
      // failed.
      swapped = swapped || (payload["phase"] == "verifying" && !error);
      return true;
    }
  } events;
  events.from = scratch / "other.zip";
  events.to = archive();
  const InstallRequest request{archive(), root(), *find_season(2), sha256, std::nullopt};
  auto result = install_season(request, events);
  ASSERT_TRUE(result) << result.error();
  // The extracted content is the verified one, even though the path now names the swapped-in
  // archive.
  EXPECT_EQ(testing::read_text(target() / kExecutable), "verified");
#ifndef _WIN32
  // Checked only off Windows, where the rename is expected to succeed.
  EXPECT_TRUE(events.swapped);
#endif
}

TEST_F(InstallGame, ReadsOnlyStoredAndDeflatedEntries) {
  // The same stored entry, its method set (in both headers) to bzip2, LZMA or zstd.
  for (const int method : {12, 14, 93}) {
    SCOPED_TRACE(method);
    auto stored = ZipTestEntry::file("game/data.bin", "payload");
    stored.deflate = false;
    publish({executable(), stored});
    std::string bytes = testing::read_text(archive());
    // The first match is the executable's header, so the second find reaches the data entry. The
    // method is a little-endian 16-bit field at offset 8 of a local header and offset 10 of a
    // central directory header.
    const auto set_method = [&](std::string_view signature, std::size_t offset) {
      std::size_t at = bytes.find(signature);
      at = bytes.find(signature, at + 1);  // the second entry's header
      ASSERT_NE(at, std::string::npos);
      bytes[at + offset] = static_cast<char>(method & 0xFF);
      bytes[at + offset + 1] = static_cast<char>((method >> 8) & 0xFF);
    };
    set_method("PK\x03\x04"s, 8);
    set_method("PK\x01\x02"s, 10);
    testing::write_text(archive(), bytes);

    auto result = install(*sha256_file(archive()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Invalid ZIP archive: Compression method not supported");
    expect_nothing_installed();
    // The method is refused before installing begins, so verifying is the last phase reported.
    EXPECT_EQ(phases().back(), "verifying");
  }
}

TEST_F(InstallGame, RequiresTheExecutableAtTheTopOfTheArchive) {
  // The executable exists only inside game/, which does not satisfy the top-level requirement.
  const std::string sha256 = publish({ZipTestEntry::file(fmt::format("game/{}", kExecutable), "x")});
  auto result = install(sha256);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fmt::format("Installation incomplete: {} not found", kExecutable));
  expect_nothing_installed();
}

TEST_F(InstallGame, ReportsAnArchiveWithoutDataAsVerifyingInstallingAndComplete) {
  const std::string sha256 = publish({ZipTestEntry::folder("game/"), ZipTestEntry::folder("game/saves/"), executable("")});
  // Without an operation id every event carries a null operation_id. With a zero total the
  // installing event has a null percent, and complete still reports 100.
  auto result = t.call("install_game", args(sha256, std::nullopt));
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::is_directory(target() / "game" / "saves"));
  EXPECT_EQ(progress(), (std::vector<Json>{
                            {{"operation_id", nullptr}, {"phase", "verifying"}, {"percent", nullptr},
                             {"extracted_bytes", 0}, {"total_bytes", nullptr}},
                            {{"operation_id", nullptr}, {"phase", "installing"}, {"percent", nullptr},
                             {"extracted_bytes", 0}, {"total_bytes", 0}},
                            {{"operation_id", nullptr}, {"phase", "complete"}, {"percent", 100.0},
                             {"extracted_bytes", 0}, {"total_bytes", 0}},
                        }));
}

TEST_F(InstallGame, NeverTouchesAnExistingSeasonOrStagingFolder) {
  // Not a ZIP at all: the existing folders are found before the archive's entries are read.
  fs::create_directories(archive().parent_path());
  testing::write_text(archive(), "not a zip");
  const std::string sha256 = *sha256_file(archive());

  // An existing season folder is refused after the digest check but before the archive is read,
  // and its contents stay as they were.
  testing::write_text(target() / "save.dat", "progress");
  auto result = install(sha256);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Season 2 is already installed in this location.");
  EXPECT_EQ(phases(), std::vector<std::string>{"verifying"}) << "the digest is checked first";
  EXPECT_EQ(testing::read_text(target() / "save.dat"), "progress");

  fs::remove_all(target());
  // A leftover staging folder is refused the same way and left as it was found.
  testing::write_text(staging() / "half.rpa", "half");
  result = install(sha256);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "An incomplete installation folder already exists. Please inspect it before retrying.");
  EXPECT_EQ(testing::read_text(staging() / "half.rpa"), "half");

  fs::remove_all(staging());
  // With both folders gone, the checks reach the archive itself, which fails as a ZIP; this shows
  // the folder checks come first.
  result = install(sha256);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Invalid ZIP archive: ")) << result.error();
}

TEST_F(InstallGame, RefusesBadRequestsWithTheirOwnMessages) {
  const std::string sha256 = publish({executable()});
  // Well formed, but not the published archive's digest.
  const std::string other_sha256(64, 'a');
  const struct {
    Json args;
    std::string error;
  } cases[] = {
      {{{"installationRoot", "games"}, {"season", 2}, {"expectedSha256", sha256}},
       "Installation folder must be an absolute path"},
      {{{"installationRoot", root().string()}, {"season", 2}, {"expectedSha256", sha256.substr(1)}}, "Invalid expected SHA-256"},
      {{{"installationRoot", root().string()}, {"season", 9}, {"expectedSha256", sha256}}, "This season is not supported yet"},
      {{{"installationRoot", root().string()}, {"season", 1}, {"expectedSha256", sha256}},
       "Downloaded ZIP not found. Download Season 1 first."},
      {{{"installationRoot", root().string()}, {"season", 2}, {"expectedSha256", other_sha256}},
       "Installation blocked: ZIP SHA-256 verification failed."},
  };
  for (const auto& c : cases) {
    auto result = t.call("install_game", c.args);
    ASSERT_FALSE(result) << c.args.dump();
    EXPECT_EQ(result.error(), c.error);
    // No failing request creates the installation root.
    EXPECT_FALSE(fs::exists(root())) << c.error;
  }

  // While the gate is held exclusively, install_game's shared entry fails and the command returns
  // the gate's UPDATER_BUSY error.
  auto exclusive = t.state.activity_gate.enter_exclusive();
  ASSERT_TRUE(exclusive);
  auto result = install(sha256);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "UPDATER_BUSY");
}

}  // namespace
}  // namespace vk
