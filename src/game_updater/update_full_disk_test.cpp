// apply_game_update on a small file system of its own (a tmpfs mounted for the test; under
// Wine the Linux side mounts it and the test reaches it through the Z: drive): an update
// that cannot fit is refused before anything is fetched, and a disk that fills up at any step
// (the store download, the staging of a file, the journal, the receipt) leaves the old build,
// its receipt and the saves exactly as they were; the next attempt with space succeeds.
//
// The up-front check would refuse a disk that is already full, so the disk is filled after it
// passed, the way another program would: from the storage server before it sends a body, or at
// one of the engine's fault points.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game_updater/fault_point.h"
#include "platform/fs.h"
#include "platform/utf8_path.h"
#include "testing/fault_hooks.h"
#include "testing/scratch_dir.h"
#include "testing/storage_host.h"
#include "testing/test_context.h"
#include "testing/tls_test_server.h"
#include "testing/tmpfs_mount.h"
#include "testing/update_scenario.h"

namespace vk::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskSize = 2 << 20;

class UpdateOnAFullDisk : public ::testing::Test {
 protected:
  UpdateOnAFullDisk()
      : server(storage_certificates(), [this](TlsConnection& c) {
          std::function<void()> before_body;
          {
            std::lock_guard lock(mutex);
            ++requests;
            before_body = std::exchange(before_next_body, {});
          }
          auto body = content_for(c.target());
          if (!body) {
            c.send_head(404, "Not Found", {"Content-Length: 0"});
            return;
          }
          c.send_head(200, "OK", {fmt::format("Content-Length: {}", body->size())});
          if (before_body) before_body();
          c.send(*body);
        }) {
    write_text(scratch / "ca.pem", storage_certificates().ca_pem);
    t.context.network = {{server.connect_to(storage_host())}, scratch / "ca.pem"};
  }

  std::optional<std::string> content_for(const std::string& target) const {
    for (const auto& file : scenario.new_files) {
      if (scenario.url_for(file.content).ends_with(target)) return file.content;
    }
    return std::nullopt;
  }

  /// The old build of the standard scenario, installed under `root`.
  void install_old_build_in(const fs::path& root) {
    scenario = UpdateScenario::standard(root, storage_host());
    fs::create_directories(root);
    scenario.install_old_build();
  }

  Result<Json> apply() {
    return t.call("apply_game_update", {{"installationRoot", scenario.installation_root.string()},
                                        {"season", 1},
                                        {"manifest", scenario.manifest()},
                                        {"operationId", "update-1"}});
  }

  /// What a failed update may leave in its workspace: verified store files only.
  void expect_workspace_clean() const {
    const fs::path workspace = scenario.workspace();
    EXPECT_FALSE(fs::exists(workspace / "journal.json"));
    if (fs::exists(workspace)) {
      for (const auto& entry : fs::directory_iterator(workspace)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("installing")) << "a staging copy left behind";
      }
    }
    EXPECT_TRUE(!fs::exists(workspace / "backup") || fs::is_empty(workspace / "backup"));
    EXPECT_TRUE(unverified_store_files(workspace).empty());
    if (fs::exists(workspace / "cache")) {
      for (const auto& entry : fs::directory_iterator(workspace / "cache")) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
      }
    }
  }

  ScratchDir scratch;
  std::mutex mutex;
  int requests = 0;
  std::function<void()> before_next_body;
  TlsTestServer server;
  TestContext t{scratch / "data"};
  UpdateScenario scenario;
};

TEST_F(UpdateOnAFullDisk, AnUpdateThatCannotFitIsRefusedBeforeItFetchesAnything) {
  VK_MOUNT_TMPFS_OR_SKIP(disk, scratch / "disk", kDiskSize);
  install_old_build_in(disk / "games");
  disk.fill(4 * 4096);

  auto refused = apply();
  ASSERT_FALSE(refused);
  // Three contents for the store and four files written into the season, a block each.
  EXPECT_EQ(refused.error(), fmt::format("Not enough free space in {}: {} bytes needed, {} bytes free",
                                         platform::utf8_of(*platform::canonical_path(scenario.season_folder())), 7 * 4096,
                                         disk.free_bytes()));
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(scenario.current_tree(), scenario.old_tree());

  disk.drain();
  auto next = apply();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
}

TEST_F(UpdateOnAFullDisk, AnUpdateMeetingAFullDiskAtAnyStepKeepsTheOldBuild) {
  VK_MOUNT_TMPFS_OR_SKIP(disk, scratch / "disk", kDiskSize);
  const struct {
    const char* step;  ///< the fault point where the disk fills; "" for the store download
    const char* failure;
  } cases[] = {
      {"", "Game update blocked: cannot write update download"},
      {"journal.write", "Game update blocked: cannot save update metadata"},
      {"installing.copy", "Game update blocked: cannot prepare game file"},
      {"receipt.write", "Game update blocked: cannot save update metadata"},
      {"journal.commit", "Game update blocked: cannot save update metadata"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.step ? c.step : "store download");
    install_old_build_in(disk / fmt::format("games-{}", n++));
    {
      if (!*c.step) {
        std::lock_guard lock(mutex);
        before_next_body = [&disk] { disk.fill(); };
      }
      FaultHookScope hook([&](std::string_view step) {
        if (step == c.step) disk.fill();
      });
      auto failed = apply();
      ASSERT_FALSE(failed);
      EXPECT_EQ(failed.error(), c.failure);
    }
    EXPECT_EQ(scenario.current_tree(), scenario.old_tree()) << "old build, old receipt, saves untouched";
    expect_workspace_clean();

    disk.drain();
    auto next = apply();
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(scenario.current_tree(), scenario.new_tree());
  }
}

}  // namespace
}  // namespace vk::testing
