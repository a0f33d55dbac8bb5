#pragma once

// A small multi-file update of season 1 for the update engine's tests: an old build with a
// receipt and a saved game, and a manifest that replaces the executable and a script, adds two
// files of equal content in new folders and deletes an obsolete archive.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vk::testing {

struct ScenarioFile {
  std::string path;
  std::string content;
  std::optional<std::uint32_t> mode = std::nullopt;
};

/// Relative path → content of every regular file below a folder (the update workspace left
/// out); folders themselves are not listed.
using FileTree = std::map<std::string, std::string>;

std::string sha256_of(std::string_view content);

struct UpdateScenario {
  std::filesystem::path installation_root;
  std::string storage_host;

  std::vector<ScenarioFile> old_build;
  std::vector<ScenarioFile> new_files;       ///< the manifest's files
  std::vector<ScenarioFile> removed_files;   ///< the manifest's removedFiles (old content)
  std::vector<ScenarioFile> identities;      ///< the manifest's base identities
  std::vector<ScenarioFile> protected_files; ///< saves the update must never touch
  std::string old_revision = "1.0.0";
  std::string new_revision = "1.1.0";

  /// The standard scenario under `installation_root`, with URLs on `storage_host`.
  static UpdateScenario standard(std::filesystem::path installation_root, std::string storage_host);

  std::filesystem::path season_folder() const;
  std::filesystem::path workspace() const;

  /// Lays out the old build, its receipt and the saves.
  void install_old_build() const;
  /// Puts the new content into the workspace's content store, as an earlier attempt would have.
  void warm_content_store() const;

  Json manifest() const;
  /// A URL for a file's content on the storage host.
  std::string url_for(std::string_view content) const;

  FileTree old_tree() const;   ///< the old build, saves and old receipt
  FileTree new_tree() const;   ///< the new build, saves and new receipt
  /// What is in the season folder now.
  FileTree current_tree() const;
};

/// Every file of the workspace's "cache" folder whose name is not its own digest (a store file
/// that lost its verified content); empty when the store is sound.
std::vector<std::string> unverified_store_files(const std::filesystem::path& workspace);

}  // namespace vk::testing
