/*
 * Turns a season folder into the ZIP the launcher installs, checking first and writing last.
 * make_season_archive checks the URL, the limits, every name and the top-level executable. A
 * worker pool then decides for each file whether deflating pays, and one libzip handle adds every
 * entry and writes them all at zip_close. The result goes to a pending path, where it is reopened
 * and scanned as the installer does, then hashed and measured before being published at `out`.
 * Each step returns on its first failure.
 */
#include "publish/season_archive.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "base/worker_pool.h"
#include "game_updater/manifest.h"
#include "net/download_url.h"
#include "seasons/file_digest.h"
#include "library/season_installer.h"
#include "zip/zip_archive.h"
#include "zip/zip_entry_rules.h"
#include "platform/file_descriptor.h"
#include "publish/build_tree.h"
#include "publish/parallel_hash.h"
#include "publish/pending_file.h"

namespace vk::publish {

namespace fs = std::filesystem;

namespace {

// Only the first 64 KiB of a file is sampled, so the decision costs one bounded read however large
// the file is.
constexpr std::size_t kSniffBytes = 64 * 1024;

// Drops an archive without writing it; a successfully closed archive is released from the handle
// first, so this runs only on early returns.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::string zip_error_text(zip_t* archive) { return zip_strerror(archive); }

/// Whether deflating the start of a file makes it noticeably smaller: media and packed game
/// data do not shrink, and are stored rather than squeezed for nothing.
bool worth_deflating(const fs::path& file) {
  platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return true;  // the writer reports the failure when it reads the file
  std::vector<unsigned char> in(kSniffBytes);
  const ssize_t got = ::read(fd.get(), in.data(), in.size());
  // An empty or unreadable start is stored, since deflating zero bytes gains nothing.
  if (got <= 0) return false;
  uLongf out_length = compressBound(static_cast<uLong>(got));
  std::vector<unsigned char> out(out_length);
  // Level 1 is zlib's fastest, enough to tell whether the data shrinks at all.
  if (compress2(out.data(), &out_length, in.data(), static_cast<uLong>(got), 1) != Z_OK) return true;
  // Deflate only when it saves at least 5%: a full sample of 65536 bytes must come out under
  // 62259, so 60000 is deflated and 63000 stored.
  return out_length < static_cast<uLongf>(got) * 95 / 100;
}

/// The installer's name rules for one entry of the folder. The name must come out of the
/// installer's path rule exactly as it went in, so no entry lands anywhere but where it is.
Result<void> check_entry_name(const fs::path& folder, const BuildEntry& entry) {
  auto refused = [&](std::string_view rule) {
    return fail(fmt::format("{}: the launcher refuses this name ({})", (folder / entry.path).string(), rule));
  };
  if (!utf8_code_points(entry.path)) return refused("names must be UTF-8");
  const auto path = safe_relative_path(entry.path);
  // Backslashes are refused outright because Windows treats them as separators and would split one
  // name into folders.
  if (!path || entry.path.find('\\') != std::string::npos) return refused("ZIP contains an unsafe path");
  // Rejoining the components with single slashes and comparing refuses any name the path rule
  // would reshape.
  std::string joined;
  for (const auto& component : *path) joined += (joined.empty() ? "" : "/") + component;
  if (joined != entry.path) return refused("ZIP contains an unsafe path");
  if (breaks_windows_path_rule(*path)) return refused("ZIP contains an invalid Windows path");
  return {};
}

/// The checks the installer makes on the finished archive, and the executable at its top.
Result<std::uint64_t> check_written_archive(const fs::path& file, const Season& season) {
  auto in_file = [&](std::string text) { return fail(fmt::format("{}: {}", file.string(), text)); };
  auto archive = ZipArchive::open(file);
  if (!archive) return in_file(archive.error());
  auto scanned = scan_archive(*archive);
  if (!scanned) return in_file(scanned.error());
  bool has_executable = false;
  for (std::uint64_t i = 0; i < archive->entry_count(); ++i) {
    const auto entry = archive->entry(i);
    if (!entry) return in_file(entry.error());
    if (const auto path = safe_relative_path(entry->raw_name); path && breaks_windows_path_rule(*path)) {
      return in_file("ZIP contains an invalid Windows path");
    }
    // Only an entry whose whole name equals the executable counts, so one inside a subfolder does
    // not.
    if (entry->raw_name == season.executable) has_executable = true;
  }
  if (!has_executable) return in_file(fmt::format("Installation incomplete: {} not found", season.executable));
  return archive->entry_count();
}

// libzip passes the fraction written so far, 0 to 1; 0.25 of a 4,000,000-byte season sets the
// meter to 1,000,000.
void report_progress(zip_t*, double fraction, void* meter) {
  auto* progress = static_cast<std::pair<ProgressMeter*, std::uint64_t>*>(meter);
  progress->first->set(static_cast<std::uint64_t>(fraction * static_cast<double>(progress->second)));
}

}  // namespace

// The download-URL rule's failure text is returned unchanged; the bucket prefix is checked only
// after it passes.
Result<void> check_storage_url(std::string_view url, std::string_view storage_host) {
  const auto parsed = VK_TRY(validate_download_url(url, storage_host));
  if (!parsed.path.starts_with(kStorageBucketPrefix)) {
    return fail(fmt::format("the path must begin with {}", kStorageBucketPrefix));
  }
  return {};
}

Result<SeasonArchive> make_season_archive(const SeasonArchiveRequest& request) {
  // The URL is checked before anything is read or written, so a bad one leaves no file behind.
  if (request.url) {
    if (auto checked = check_storage_url(*request.url, request.storage_host); !checked) {
      return fail(fmt::format("--url {}: {}", *request.url, checked.error()));
    }
  }
  const BuildTree tree = VK_TRY(read_build_tree(request.folder));
  const InstallLimits limits;
  if (tree.entries.size() > limits.max_entries) {
    return fail(fmt::format("{}: {} files and folders; an archive holds at most {}", request.folder.string(),
                            tree.entries.size(), limits.max_entries));
  }
  if (tree.file_bytes > limits.max_total_bytes) {
    return fail(fmt::format("{}: {} bytes of files; a season holds at most {}", request.folder.string(),
                            tree.file_bytes, limits.max_total_bytes));
  }
  bool has_executable = false;
  for (const auto& entry : tree.entries) {
    VK_TRY_VOID(check_entry_name(request.folder, entry));
    // A folder with the executable's name does not count; only a top-level file does.
    if (!entry.folder && entry.path == request.season.executable) has_executable = true;
  }
  if (!has_executable) {
    return fail(fmt::format("{}: the season executable {} is not at the top of the folder", request.folder.string(),
                            request.season.executable));
  }

  // Which files to deflate is decided on every core before the single-threaded writer starts.
  std::vector<char> deflate(tree.entries.size(), 0);
  {
    // char rather than bool: vector<bool> packs elements into shared bits, so workers writing
    // neighbouring slots would race.
    WorkerPool pool(worker_count());
    std::atomic<std::size_t> next{0};
    for (unsigned w = 0; w < worker_count(); ++w) {
      pool.post([&] {
        // Each fetch-increment hands out an index once, so every file is sniffed exactly once and
        // no two workers write the same slot; folders keep 0.
        for (std::size_t i = next++; i < tree.entries.size(); i = next++) {
          if (!tree.entries[i].folder) deflate[i] = worth_deflating(request.folder / tree.entries[i].path) ? 1 : 0;
        }
      });
    }
  }

  // Everything is written at the pending path; an early return leaves `out` as it was, and the
  // tests expect no .publishing file afterwards either.
  PendingFile pending(request.out);
  int error_code = 0;
  ZipHandle archive(zip_open(pending.path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code));
  if (!archive) {
    // A failed zip_open leaves no archive to ask, so the text is built from the returned code.
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(fmt::format("{}: {}", pending.path().string(), text));
  }
  for (std::size_t i = 0; i < tree.entries.size(); ++i) {
    const BuildEntry& entry = tree.entries[i];
    const fs::path source = request.folder / entry.path;
    auto failed = [&] { return fail(fmt::format("{}: {}", source.string(), zip_error_text(archive.get()))); };
    zip_int64_t index = 0;
    std::uint32_t type = 0;
    if (entry.folder) {
      index = zip_dir_add(archive.get(), entry.path.c_str(), ZIP_FL_ENC_UTF_8);
      type = S_IFDIR;
    } else {
      // Offsets 0 and -1 select the whole file; its bytes are read at zip_close, not here.
      zip_source_t* data = zip_source_file(archive.get(), source.c_str(), 0, -1);
      if (data == nullptr) return failed();
      index = zip_file_add(archive.get(), entry.path.c_str(), data, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        // libzip takes the source only when zip_file_add succeeds, so on failure it is freed here.
        zip_source_free(data);
        return failed();
      }
      type = S_IFREG;
      const auto method = deflate[i] ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
      if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), method, 0) != 0) return failed();
    }
    // Catches a failed zip_dir_add; the file branch has already returned on its own failures.
    if (index < 0) return failed();
    // Every entry carries its item's time, so the same folder gives the same archive.
    if (zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), static_cast<time_t>(entry.mtime), 0) != 0) {
      return failed();
    }
    // The upper 16 bits hold the Unix type and mode: a 0755 file gives (0100000 | 0755) << 16,
    // which keeps the executable bits the first test checks.
    if (zip_file_set_external_attributes(archive.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         (type | entry.mode) << 16) != 0) {
      return failed();
    }
  }

  {
    ProgressMeter meter(fmt::format("Writing {}", request.out.filename().string()), tree.file_bytes, request.progress);
    std::pair<ProgressMeter*, std::uint64_t> state{&meter, tree.file_bytes};
    // The state pair must outlive zip_close, where all compression happens; 0.001 asks for a call
    // at most every 0.1%.
    zip_register_progress_callback_with_state(archive.get(), 0.001, report_progress, nullptr, &state);
    if (zip_close(archive.get()) != 0) {
      return fail(fmt::format("{}: {}", pending.path().string(), zip_error_text(archive.get())));
    }
    (void)archive.release();
    meter.finish();
  }

  SeasonArchive result;
  // The archive is checked and hashed before publish, so `out` appears only once it has passed the
  // installer's scan.
  result.entries = VK_TRY(check_written_archive(pending.path(), request.season));
  result.sha256 = VK_TRY(sha256_file(pending.path()));
  std::error_code error;
  result.bytes = fs::file_size(pending.path(), error);
  if (error) return fail(fmt::format("{}: {}", pending.path().string(), error.message()));
  VK_TRY_VOID(pending.publish());

  result.record = Json::object();
  if (request.url) result.record["download_url"] = *request.url;
  result.record["sha256"] = result.sha256;
  result.record["file_size_bytes"] = result.bytes;
  result.record["platform"] = kSeasonPlatformWord;
  return result;
}

}  // namespace vk::publish
