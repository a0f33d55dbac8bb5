/*
 * Walks relative update paths down from a root without following links, and inspects or hashes the
 * files they reach. resolve_target checks each component's name and kind; other code passes
 * through it before touching a file. matches_identity and inspect_target examine only the final
 * entry. They accept a FileHasher so planning can substitute a parallel hasher, and otherwise use
 * hash_file_without_links. validate_runtime reuses resolve_target for the season's executable.
 */
#include "game_updater/targets.h"

#include <fmt/format.h>

#include "game_updater/blocked.h"
#include "game_updater/safe_paths.h"
#include "seasons/file_digest.h"
#include "platform/fs.h"
#include "platform/link_free_files.h"
#include "platform/utf8_path.h"

namespace vk {

namespace {

using platform::FileKind;
using platform::Links;

}  // namespace

Result<std::filesystem::path> resolve_target(const std::filesystem::path& root, std::string_view relative,
                                             Missing missing) {
  std::filesystem::path joined = root;
  const auto components = path_components(relative);
  // This is set once a component is missing under Missing::allowed. From then on lookups are
  // skipped, since nothing below a missing entry can exist.
  bool below_missing = false;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    // A root "/", "." or ".." is refused by name before any lookup, so "/etc/passwd" fails on its
    // first component.
    if (!is_ordinary_component(component)) return blocked("unsafe local path");
    joined /= platform::path_from_utf8(component);
    // Everything below a missing folder is missing too; only the names are still checked.
    if (below_missing) continue;
    auto kind = platform::look_up(joined, Links::dont_follow);
    // A lookup that fails outright, as opposed to reporting the entry missing, is also reported as
    // missing.
    if (!kind) return blocked("required file is missing");
    const bool last = i + 1 == components.size();
    switch (*kind) {
      case FileKind::missing:
        if (missing == Missing::not_allowed) return blocked("required file is missing");
        below_missing = true;
        break;
      case FileKind::symlink:
        return blocked("symbolic links and junctions are not update targets");
      case FileKind::directory:
        // A folder may appear only as an intermediate component, and a regular file only as the
        // last one. For "game/file.rpy/x", the file is met with one component still to go, so the
        // regular case below refuses it.
        if (last) return blocked("update target is not a regular file");
        break;
      case FileKind::regular:
        if (!last) return blocked("file used as a directory");
        break;
      case FileKind::other:
        // A pipe, socket or device would hang or corrupt a hash or a copy; never a target.
        if (!last) return blocked("file used as a directory");
        return blocked("update target is not a regular file");
    }
  }
  // The result is rebuilt from the components, so separators that path_components dropped do not
  // reappear.
  return joined;
}

Result<std::string> hash_file_without_links(const std::filesystem::path& path) {
  // Opening for reading never waits on a pipe swapped in after the check.
  auto file = platform::LinkFreeFile::open(path, platform::FileAccess::read);
  if (!file) return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(file.error())));
  const auto stamp = file->stamp();
  if (!stamp) return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(stamp.error())));
  // A handle that opened something other than a regular file is refused with the platform's own
  // not-a-regular-file text.
  if (!stamp->regular) {
    return fail(fmt::format("Cannot read ZIP: {}", platform::os_error_text(platform::not_a_regular_file_error())));
  }
  return sha256_of(*file);
}

Result<bool> matches_identity(const std::filesystem::path& path, std::uint64_t size, std::string_view sha256) {
  return matches_identity(path, size, sha256, hash_file_without_links);
}

Result<bool> matches_identity(const std::filesystem::path& path, std::uint64_t size, std::string_view sha256,
                              const FileHasher& hasher) {
  const auto status = platform::entry_status(path, platform::Links::dont_follow);
  if (!status) return blocked("cannot inspect file");
  // Missing is an answer rather than a failure, so callers treat an absent file as simply not
  // matching.
  if (status->kind == FileKind::missing) return false;
  if (status->kind != FileKind::regular) return blocked("unsafe local file");
  // Size is compared first: a 5-byte file against an expected 6 returns false without calling the
  // hasher.
  if (status->size != size) return false;
  const std::string digest = VK_TRY(hasher(path));
  // sha256_matches does the comparison, so the expected digest may be in either letter case.
  return sha256_matches(digest, sha256);
}

Result<std::optional<std::string>> inspect_target(const std::filesystem::path& path) {
  return inspect_target(path, hash_file_without_links);
}

Result<std::optional<std::string>> inspect_target(const std::filesystem::path& path, const FileHasher& hasher) {
  auto kind = platform::look_up(path, Links::dont_follow);
  if (!kind) return blocked("cannot inspect transaction target");
  // A successful empty optional means nothing is at the target; the failures above stay failures.
  if (*kind == FileKind::missing) return std::optional<std::string>();
  if (*kind != FileKind::regular) return blocked("unsafe transaction target");
  return std::optional<std::string>(VK_TRY(hasher(path)));
}

Result<void> validate_runtime(const std::filesystem::path& season_folder, const Season& season) {
  // Missing::not_allowed requires the executable and every folder above it to exist already.
  VK_TRY(resolve_target(season_folder, season.executable, Missing::not_allowed));
  return {};
}

}  // namespace vk
