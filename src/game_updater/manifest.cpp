/*
 * Decodes manifest JSON strictly into records, writes records back as JSON, and validates a
 * manifest before any disk work. decode_manifest reads the top-level fields, then decodes each
 * list entry, placing any error at its list and index. validate_manifest runs the identity and
 * limit checks first. It then checks each file, removal and base identity, folding paths so
 * duplicates and case collisions are caught across lists. Its last check finds paths that are also
 * folders of other paths. The first failing check decides the message.
 */
#include "game_updater/manifest.h"

#include <fmt/format.h>

#include <limits>
#include <unordered_set>

#include "game_updater/blocked.h"
#include "game_updater/case_fold.h"
#include "game_updater/safe_paths.h"
#include "net/download_url.h"
#include "base/sha256.h"
#include "commands/strict_record.h"

namespace vk {

namespace {

// These are the only modes accepted: executable 0755 and plain 0644.
constexpr std::uint32_t kExecutableMode = 0755;
constexpr std::uint32_t kPlainMode = 0644;

/// The first problem of a nested record, with its place in the manifest ("files[2].sha256").
std::string nested_problem(std::string_view list, std::size_t index, const FieldError& error) {
  FieldError placed = error;
  // An empty key means the entry itself was wrong, giving "files[2]". Otherwise the result is
  // "files[2].sha256".
  placed.key = error.key.empty() ? fmt::format("{}[{}]", list, index) : fmt::format("{}[{}].{}", list, index, error.key);
  // Reworded because the key now names the entry, not a member of it.
  if (placed.problem == FieldError::Problem::not_an_object) {
    return fmt::format("key `{}`: expected a JSON object", placed.key);
  }
  return placed.describe();
}

Result<FileIdentity> decode_identity(const Json& value, std::string_view list, std::size_t index) {
  StrictRecord record(value);
  FileIdentity identity;
  identity.path = record.string("path");
  identity.bytes = record.integer<std::uint64_t>("bytes");
  identity.sha256 = record.string("sha256");
  if (auto error = record.finish()) return fail(nested_problem(list, index, *error));
  return identity;
}

Result<UpdateFile> decode_update_file(const Json& value, std::size_t index) {
  StrictRecord record(value);
  UpdateFile file;
  file.path = record.string("path");
  file.bytes = record.integer<std::uint64_t>("bytes");
  file.sha256 = record.string("sha256");
  file.url = record.string("url");
  // The bound is uint32 max, so the cast cannot truncate. When no mode is given, it stays unset.
  if (auto mode = record.optional_unsigned_integer("mode", std::numeric_limits<std::uint32_t>::max())) {
    file.mode = static_cast<std::uint32_t>(*mode);
  }
  if (auto error = record.finish()) return fail(nested_problem("files", index, *error));
  return file;
}

Json identity_to_json(const FileIdentity& identity) {
  Json out = Json::object();
  out["path"] = identity.path;
  out["bytes"] = identity.bytes;
  out["sha256"] = identity.sha256;
  return out;
}

}  // namespace

Result<GameUpdateManifest> decode_manifest(const Json& value) {
  StrictRecord record(value);
  GameUpdateManifest manifest;
  // Stored as uint8, so the record refuses values above 255.
  manifest.schema_version = record.integer<std::uint8_t>("schemaVersion");
  manifest.season = record.integer<std::uint8_t>("season");
  manifest.platform = record.string("platform");
  manifest.revision = record.string("revision");
  manifest.requires_new_game = record.boolean("requiresNewGame");
  // The lists are read where they are: a copy would double the memory a large manifest takes.
  const Json* identities = record.array_in_place("identities");
  const Json* files = record.array_in_place("files");
  const Json* removed = record.optional_in_place("removedFiles");
  // This type error is reported ahead of any problem finish() would find.
  if (removed && !removed->is_array()) return fail("key `removedFiles`: expected an array");
  // Only after finish succeeds are the identities and files pointers dereferenced.
  if (auto error = record.finish()) return fail(error->describe());

  manifest.identities.reserve(identities->size());
  for (std::size_t i = 0; i < identities->size(); ++i) {
    // Decoding stops at the first bad entry, for example "identities[0].bytes".
    manifest.identities.push_back(VK_TRY(decode_identity((*identities)[i], "identities", i)));
  }
  manifest.files.reserve(files->size());
  for (std::size_t i = 0; i < files->size(); ++i) {
    manifest.files.push_back(VK_TRY(decode_update_file((*files)[i], i)));
  }
  if (removed) {
    manifest.removed_files.reserve(removed->size());
    for (std::size_t i = 0; i < removed->size(); ++i) {
      manifest.removed_files.push_back(VK_TRY(decode_identity((*removed)[i], "removedFiles", i)));
    }
  }
  return manifest;
}

Json manifest_to_json(const GameUpdateManifest& manifest) {
  Json out = Json::object();
  out["schemaVersion"] = manifest.schema_version;
  out["season"] = manifest.season;
  out["platform"] = manifest.platform;
  out["revision"] = manifest.revision;
  out["requiresNewGame"] = manifest.requires_new_game;
  out["identities"] = Json::array();
  for (const auto& identity : manifest.identities) out["identities"].push_back(identity_to_json(identity));
  out["files"] = Json::array();
  for (const auto& file : manifest.files) {
    // Reuses the identity writer, then adds url and mode. An unset mode is written as null, so the
    // key is always present.
    Json entry = identity_to_json({file.path, file.bytes, file.sha256});
    entry["url"] = file.url;
    entry["mode"] = file.mode ? Json(*file.mode) : Json(nullptr);
    out["files"].push_back(std::move(entry));
  }
  // Written even when the list is empty.
  out["removedFiles"] = Json::array();
  for (const auto& identity : manifest.removed_files) out["removedFiles"].push_back(identity_to_json(identity));
  return out;
}

bool is_valid_revision(std::string_view revision) {
  // Up to 128 bytes are allowed. For example, "2.0.1" passes, while "2.0 1" fails on the space and
  // "" fails at once.
  if (revision.empty() || revision.size() > ManifestLimits::max_revision_bytes) return false;
  for (char c : revision) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

Result<void> validate_manifest(const GameUpdateManifest& manifest, const Season& season,
                               std::string_view trusted_host) {
  // All the identity and limit checks share one message. files and identities must each be
  // non-empty; removed_files may be empty.
  const bool identity_holds =
      manifest.schema_version == 1 && manifest.season == season.number && manifest.platform == kSeasonPlatformWord &&
      is_valid_revision(manifest.revision) && !manifest.files.empty() &&
      manifest.files.size() + manifest.removed_files.size() <= ManifestLimits::max_entries &&
      !manifest.identities.empty() && manifest.identities.size() <= ManifestLimits::max_identities;
  if (!identity_holds) return blocked("invalid manifest identity or limits");

  // Case-folded paths of files and removedFiles: one set, since a path may appear only once
  // across both lists.
  std::unordered_set<std::string> written_or_removed;
  // One set spans both files and removedFiles, so a path may appear once across the two lists.
  written_or_removed.reserve(manifest.files.size() + manifest.removed_files.size());
  std::uint64_t total_bytes = 0;
  for (const UpdateFile& file : manifest.files) {
    VK_TRY_VOID(check_relative_path(file.path));
    if (is_sealed_cache_path(file.path)) {
      return blocked("sealed cache files belong only to the canonical macOS bundle");
    }
    VK_TRY_VOID(parse_expected_sha256(file.sha256));
    const net::Url url = VK_TRY(validate_download_url(file.url, trusted_host));
    // The host check alone is not enough: the URL path must also lie under the storage bucket.
    if (!url.path.starts_with(kStorageBucketPrefix)) return blocked("untrusted game storage bucket");
    if (file.mode && *file.mode != kExecutableMode && *file.mode != kPlainMode) return blocked("invalid file mode");
    // fold_case makes "Game/A.rpy" and "game/a.rpy" collide.
    if (!written_or_removed.insert(fold_case(file.path)).second) {
      return blocked("duplicate or case-colliding file path");
    }
    // Checked before adding, so the sum can never wrap around.
    if (file.bytes > std::numeric_limits<std::uint64_t>::max() - total_bytes) return blocked("invalid update size");
    total_bytes += file.bytes;
  }

  std::unordered_set<std::string> removed;
  removed.reserve(manifest.removed_files.size());
  for (const FileIdentity& file : manifest.removed_files) {
    VK_TRY_VOID(check_relative_path(file.path));
    VK_TRY_VOID(parse_expected_sha256(file.sha256));
    std::string folded = fold_case(file.path);
    // Catches a removed path equal to a written path or to another removed path.
    if (!written_or_removed.insert(folded).second) return blocked("duplicate update path");
    removed.insert(std::move(folded));
  }

  // The 20 GiB total is tested only after every file has been summed without overflow.
  if (total_bytes > ManifestLimits::max_total_bytes) return blocked("update exceeds maximum size");

  std::unordered_set<std::string> identities;
  for (const FileIdentity& identity : manifest.identities) {
    VK_TRY_VOID(check_relative_path(identity.path));
    VK_TRY_VOID(parse_expected_sha256(identity.sha256));
    std::string folded = fold_case(identity.path);
    if (!identities.insert(folded).second) return blocked("duplicate base identity");
    // A base file cannot also be scheduled for removal.
    if (removed.contains(folded)) return blocked("a base identity cannot be deleted");
  }

  // The executable name is folded the same way as the identity paths.
  if (!identities.contains(fold_case(season.executable))) {
    return blocked("manifest does not identify the season executable");
  }

  // A path may not also be a folder of another written or removed path.
  for (const std::string& path : written_or_removed) {
    // For "game/sub/x.rpy" this tests "game" and then "game/sub". If either is itself written or
    // removed, the manifest is blocked. Comparison is between folded paths, so case does not
    // matter.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (written_or_removed.contains(path.substr(0, slash))) return blocked("file and directory paths collide");
    }
  }
  return {};
}

}  // namespace vk
