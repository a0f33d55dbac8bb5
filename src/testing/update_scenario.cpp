/*
 * Builds the files, manifest and expected folder trees of the standard season-1 update and reads
 * back what is on disk for comparison. standard fills the file lists; install_old_build and
 * warm_content_store lay out the season folder and its workspace; manifest describes the update by
 * path, size, digest and URL. old_tree, new_tree and current_tree all give relative path to
 * content maps, so a test compares the folder before and after the update runs. The content store
 * names each file by the SHA-256 of its content, which unverified_store_files checks.
 */
#include "testing/update_scenario.h"

#include "base/sha256.h"
#include "seasons/seasons.h"
#include "testing/scratch_dir.h"

namespace vk::testing {

namespace {

constexpr std::string_view kExecutable = "Varkhold_Chap_10_S1.exe";

// The receipt JSON is built by hand; the revision is pasted in as it stands, without escaping.
std::string receipt_text(std::string_view revision) {
  return R"({"schema_version":1,"season":1,"platform":")" + std::string(kSeasonPlatformWord) + R"(","revision":")" +
         std::string(revision) + "\"}";
}

// The path, byte count and digest that manifest uses both for the files it adds and for the old
// files it names.
Json identity(const ScenarioFile& file) {
  Json entry = Json::object();
  entry["path"] = file.path;
  entry["bytes"] = file.content.size();
  entry["sha256"] = sha256_of(file.content);
  return entry;
}

}  // namespace

std::string sha256_of(std::string_view content) {
  Sha256 digest;
  digest.update(content);
  return digest.finish();
}

UpdateScenario UpdateScenario::standard(std::filesystem::path installation_root, std::string storage_host) {
  UpdateScenario s;
  s.installation_root = std::move(installation_root);
  s.storage_host = std::move(storage_host);
  // Only the executable carries a mode, so install_old_build sets permissions on it alone.
  s.old_build = {{std::string(kExecutable), "old executable", 0755},
                 {"game/script.rpyc", "old compiled script"},
                 {"game/old.rpa", "obsolete archive"},
                 {"game/images/bg.png", "background that stays"}};
  s.protected_files = {{"game/saves/1-1-LT1.save", "a saved game"}, {"game/saves/persistent", "persistent data"}};
  s.new_files = {{std::string(kExecutable), "new executable", 0755},
                 {"game/script.rpyc", "new compiled script"},
                 {"game/new/sub/extra.rpa", "content shared by two files"},
                 {"game/images/extra.png", "content shared by two files"}};
  s.removed_files = {{"game/old.rpa", "obsolete archive"}};
  // The base identities are old_build entries 0, 1 and 3, the executable, script and background;
  // the obsolete archive at index 2 is listed under removed_files instead.
  s.identities = {s.old_build[0], s.old_build[1], s.old_build[3]};
  return s;
}

std::filesystem::path UpdateScenario::season_folder() const { return installation_root / "Season 1"; }
std::filesystem::path UpdateScenario::workspace() const { return season_folder() / ".vk-game-update"; }

void UpdateScenario::install_old_build() const {
  for (const auto& file : old_build) {
    write_text(season_folder() / file.path, file.content);
    // The mode is used directly as permission bits, e.g. 0755 gives the owner read, write and
    // execute and everyone else read and execute.
    if (file.mode) std::filesystem::permissions(season_folder() / file.path, std::filesystem::perms(*file.mode));
  }
  for (const auto& file : protected_files) write_text(season_folder() / file.path, file.content);
  write_text(season_folder() / ".vk-game-version.json", receipt_text(old_revision));
}

void UpdateScenario::warm_content_store() const {
  // Writes the owner marker, an empty backup folder and one cache file per digest; a repeated
  // digest just rewrites the same file.
  write_text(workspace() / "owner", "VARKHOLD_GAME_UPDATER_V1\n");
  std::filesystem::create_directories(workspace() / "backup");
  for (const auto& file : new_files) write_text(workspace() / "cache" / sha256_of(file.content), file.content);
}

std::string UpdateScenario::url_for(std::string_view content) const {
  return "https://" + storage_host + "/varkhold-downloads/files/" + sha256_of(content);
}

Json UpdateScenario::manifest() const {
  Json files = Json::array();
  for (const auto& file : new_files) {
    Json entry = identity(file);
    entry["url"] = url_for(file.content);
    // A file without a mode gets an explicit JSON null rather than a missing key.
    entry["mode"] = file.mode ? Json(*file.mode) : Json(nullptr);
    files.push_back(entry);
  }
  Json removed = Json::array();
  for (const auto& file : removed_files) removed.push_back(identity(file));
  Json ids = Json::array();
  for (const auto& file : identities) ids.push_back(identity(file));
  Json manifest = Json::object();
  manifest["schemaVersion"] = 1;
  manifest["season"] = 1;
  manifest["platform"] = kSeasonPlatformWord;
  manifest["revision"] = new_revision;
  manifest["requiresNewGame"] = false;
  manifest["identities"] = ids;
  manifest["files"] = files;
  manifest["removedFiles"] = removed;
  return manifest;
}

FileTree UpdateScenario::old_tree() const {
  FileTree tree;
  for (const auto& file : old_build) tree[file.path] = file.content;
  for (const auto& file : protected_files) tree[file.path] = file.content;
  tree[".vk-game-version.json"] = receipt_text(old_revision);
  return tree;
}

FileTree UpdateScenario::new_tree() const {
  // Starting from the old tree keeps the saves and unchanged files such as the background;
  // removals run before additions, so a path that is both removed and added ends with the new
  // content.
  FileTree tree = old_tree();
  for (const auto& file : removed_files) tree.erase(file.path);
  for (const auto& file : new_files) tree[file.path] = file.content;
  tree[".vk-game-version.json"] = receipt_text(new_revision);
  return tree;
}

FileTree UpdateScenario::current_tree() const {
  FileTree tree;
  const auto root = season_folder();
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
    // The workspace is skipped together with its whole subtree, so the content store and backups
    // never count as part of the season folder.
    if (it->path() == workspace()) {
      it.disable_recursion_pending();
      continue;
    }
    // Keys use forward slashes on every platform, matching the paths in the scenario's file lists.
    if (it->is_regular_file()) tree[it->path().lexically_relative(root).generic_string()] = read_text(it->path());
  }
  return tree;
}

// Reads and rehashes each cache file whole and reports those whose name is not their content's
// digest; a missing cache folder makes directory_iterator throw.
std::vector<std::string> unverified_store_files(const std::filesystem::path& workspace) {
  std::vector<std::string> bad;
  for (const auto& entry : std::filesystem::directory_iterator(workspace / "cache")) {
    const std::string name = entry.path().filename().string();
    if (sha256_of(read_text(entry.path())) != name) bad.push_back(name);
  }
  return bad;
}

}  // namespace vk::testing
