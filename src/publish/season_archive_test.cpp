/*
 * Tests make_season_archive end to end on a small real folder in a scratch directory. A good
 * folder must install through install_season with the same contents, executable bits and empty
 * folder. Each spoiled folder and each bad URL must fail with a known text and leave neither the
 * output nor its pending file. Every case builds a fresh scratch folder, so no case's files reach
 * the next.
 */
#include "publish/season_archive.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/events.h"
#include "seasons/file_digest.h"
#include "library/season_installer.h"
#include "testing/scratch_dir.h"

namespace vk::publish {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// The test URLs use this host; the second URL test's other host must be refused as untrusted.
constexpr std::string_view kStorageHost = "storage.varkhold.localhost";

// Accepts and drops every event install_season emits.
class NoEvents : public EventSink {
 public:
  bool emit(std::string_view, const Json&) override { return true; }
};

// Season 3's executable is Varkhold.exe, which make_season_folder puts at the top.
Season season_three() { return *find_season(3); }

/// A small season folder: the executable, nested files, an empty folder and a saved game.
void make_season_folder(const fs::path& folder) {
  // Covers what the archive must carry: an executable mode, a space in a name, nested folders, an
  // empty folder and a 0750 script below the top.
  write_text(folder / "Varkhold.exe", "#!/bin/sh\necho demo\n");
  fs::permissions(folder / "Varkhold.exe", fs::perms(0755));
  write_text(folder / "game/script.rpy", std::string(5000, 'a') + "label start:\n");
  write_text(folder / "game/images/bg lake.png", std::string("\x89PNG") + std::string(3000, '\x17'));
  write_text(folder / "game/saves/1-1-LT1.save", "save");
  fs::create_directories(folder / "game/empty");
  write_text(folder / "renpy/tools/run.sh", "#!/bin/sh\n");
  fs::permissions(folder / "renpy/tools/run.sh", fs::perms(0750));
}

// No URL and quiet progress by default; tests add a URL where they need one.
SeasonArchiveRequest request_for(const fs::path& folder, const fs::path& out) {
  return {.season = season_three(), .folder = folder, .out = out, .storage_host = std::string(kStorageHost),
          .progress = ProgressMeter::Style::quiet};
}

TEST(SeasonArchive, InstallsThroughTheLauncherAsTheFolderWas) {
  ScratchDir scratch;
  make_season_folder(scratch / "build");
  auto request = request_for(scratch / "build", scratch / "varkhold-test.zip");
  // Host and bucket prefix both match, so check_storage_url accepts it and it appears in the
  // record.
  request.url = "https://storage.varkhold.localhost/varkhold-downloads/seasons/season-3/linux/varkhold-test.zip";
  const auto archive = make_season_archive(request);
  ASSERT_TRUE(archive) << archive.error();
  EXPECT_EQ(archive->sha256, *sha256_file(scratch / "varkhold-test.zip"));
  EXPECT_EQ(archive->bytes, fs::file_size(scratch / "varkhold-test.zip"));
  EXPECT_EQ(archive->record["sha256"], archive->sha256);
  EXPECT_EQ(archive->record["download_url"], *request.url);
  EXPECT_FALSE(fs::exists(scratch / "varkhold-test.zip.publishing"));

  NoEvents events;
  // The archive's own digest is the expected one, so any mismatch between the reported hash and
  // the file fails the install.
  const auto installed = install_season({.archive = scratch / "varkhold-test.zip",
                                         .installation_root = scratch / "games",
                                         .season = season_three(),
                                         .expected_sha256 = archive->sha256,
                                         .operation_id = std::nullopt},
                                        events);
  ASSERT_TRUE(installed) << installed.error();
  for (const char* file : {"Varkhold.exe", "game/script.rpy", "game/images/bg lake.png", "game/saves/1-1-LT1.save",
                           "renpy/tools/run.sh"}) {
    EXPECT_EQ(read_text(*installed / file), read_text(scratch / "build" / file)) << file;
    // Only the owner execute bit is compared, not the full mode.
    const auto executable = [](const fs::path& path) {
      return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
    };
    EXPECT_EQ(executable(*installed / file), executable(scratch / "build" / file)) << file;
  }
  // An empty folder has no file to carry it, so it survives only through its own directory entry.
  EXPECT_TRUE(fs::is_directory(*installed / "game/empty"));
}

TEST(SeasonArchive, RefusesWhatTheInstallerWouldRefuseAndLeavesNothing) {
  struct Case {
    const char* name;
    void (*spoil)(const fs::path& folder);
    const char* expected;  ///< a part of the failure text, after the file's path
  };
  // Each spoil breaks one rule in an otherwise valid folder; the expected text is matched as a
  // substring, so the backslash case need not spell its path.
  const Case cases[] = {
      {"link", [](const fs::path& f) { fs::create_symlink("script.rpy", f / "game/link.rpy"); },
       "game/link.rpy: symbolic links cannot be published"},
      {"trailing period", [](const fs::path& f) { write_text(f / "game/readme.", "x"); },
       "game/readme.: the launcher refuses this name (ZIP contains an invalid Windows path)"},
      {"colon", [](const fs::path& f) { write_text(f / "game/a:b.txt", "x"); },
       "game/a:b.txt: the launcher refuses this name (ZIP contains an invalid Windows path)"},
      {"backslash", [](const fs::path& f) { write_text(f / "game/a\\b.txt", "x"); },
       "the launcher refuses this name (ZIP contains an unsafe path)"},
      {"no executable", [](const fs::path& f) { fs::remove(f / "Varkhold.exe"); },
       "the season executable Varkhold.exe is not at the top of the folder"},
      {"fifo", [](const fs::path& f) { ::mkfifo((f / "game/pipe").c_str(), 0644); },
       "game/pipe: only files and folders can be published"},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    make_season_folder(scratch / "build");
    c.spoil(scratch / "build");
    const auto archive = make_season_archive(request_for(scratch / "build", scratch / "out.zip"));
    ASSERT_FALSE(archive) << c.name;
    EXPECT_NE(archive.error().find(c.expected), std::string::npos) << c.name << ": " << archive.error();
    EXPECT_FALSE(fs::exists(scratch / "out.zip")) << c.name;
    EXPECT_FALSE(fs::exists(scratch / "out.zip.publishing")) << c.name;
  }
}

TEST(SeasonArchive, RefusesDownloadUrlsTheLauncherWouldRefuse) {
  // The first two texts come from the download-URL rule, the third from check_storage_url's bucket
  // check.
  const std::pair<const char*, const char*> cases[] = {
      {"http://storage.varkhold.localhost/varkhold-downloads/a.zip", "Only HTTPS downloads are allowed"},
      {"https://elsewhere.example/varkhold-downloads/a.zip", "Untrusted download host"},
      {"https://storage.varkhold.localhost/other-bucket/a.zip", "the path must begin with /varkhold-downloads/"},
  };
  for (const auto& [url, expected] : cases) {
    ScratchDir scratch;
    make_season_folder(scratch / "build");
    auto request = request_for(scratch / "build", scratch / "out.zip");
    request.url = url;
    const auto archive = make_season_archive(request);
    ASSERT_FALSE(archive) << url;
    EXPECT_NE(archive.error().find(expected), std::string::npos) << archive.error();
    // The URL is refused before the folder is read, so no output exists.
    EXPECT_FALSE(fs::exists(scratch / "out.zip"));
  }
}

}  // namespace
}  // namespace vk::publish
