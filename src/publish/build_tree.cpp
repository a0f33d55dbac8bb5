/*
 * Lists every entry below a build root using lstat, so links are seen as links and never followed.
 * Each entry keeps its relative "/"-separated path, permission bits, size and modification time,
 * and regular-file sizes add up into the tree's totals. The entries are sorted once the walk ends.
 */
#include "publish/build_tree.h"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/fs.h"

namespace vk::publish {

namespace fs = std::filesystem;

Result<BuildTree> read_build_tree(const fs::path& root) {
  struct stat root_info {};
  // stat follows links, so the root itself may be reached through one; only what lies below it is
  // checked with lstat.
  if (::stat(root.c_str(), &root_info) != 0) {
    return fail(fmt::format("{}: {}", root.string(), platform::os_error_text(errno)));
  }
  if (!S_ISDIR(root_info.st_mode)) return fail(fmt::format("{}: not a folder", root.string()));

  BuildTree tree;
  tree.root = root;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  if (error) return fail(fmt::format("{}: {}", root.string(), platform::os_error_text(error)));
  // A failure while advancing ends the loop, and the check after the loop reports it with the root
  // named.
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& full = it->path();
    const std::string relative = full.lexically_relative(root).generic_string();
    struct stat info {};
    if (::lstat(full.c_str(), &info) != 0) {
      return fail(fmt::format("{}: {}", full.string(), platform::os_error_text(errno)));
    }
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    BuildEntry entry{.path = relative, .mode = static_cast<std::uint32_t>(info.st_mode & 07777), .mtime = info.st_mtime};
    if (S_ISLNK(info.st_mode)) return fail(fmt::format("{}: symbolic links cannot be published", full.string()));
    if (S_ISDIR(info.st_mode)) {
      entry.folder = true;
    } else if (S_ISREG(info.st_mode)) {
      entry.bytes = static_cast<std::uint64_t>(info.st_size);
      tree.file_bytes += entry.bytes;
      ++tree.file_count;
    } else {
      return fail(fmt::format("{}: only files and folders can be published", full.string()));
    }
    tree.entries.push_back(std::move(entry));
  }
  if (error) return fail(fmt::format("{}: {}", root.string(), platform::os_error_text(error)));
  // Sorting by components keeps a folder right before its contents ("a/b" before "a-c").
  std::ranges::sort(tree.entries, [](const BuildEntry& a, const BuildEntry& b) {
    return fs::path(a.path) < fs::path(b.path);
  });
  return tree;
}

}  // namespace vk::publish
