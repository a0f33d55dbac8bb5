#include "library/season_installer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <system_error>
#include <vector>

#include "seasons/file_digest.h"
#include "zip/zip_archive.h"
#include "zip/zip_entry_rules.h"
#include "platform/free_space.h"
#include "platform/fs.h"
#include "platform/link_free_files.h"
#include "platform/utf8_path.h"
#include "platform/writable_file.h"

namespace vk {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingSuffix = ".installing";
constexpr std::size_t kCopyBufferSize = 1 << 20;
constexpr double kPercentCap = 99.0;
constexpr std::string_view kUnsafePath = "ZIP contains an unsafe path";
constexpr std::string_view kSymbolicLink = "ZIP contains a symbolic link";
constexpr std::string_view kInvalidWindowsPath = "ZIP contains an invalid Windows path";

/// The staging folder while it is being filled: removed with everything in it unless the
/// installation kept it by renaming it into place.
class StagingFolder {
 public:
  /// Creates the folder itself (never its parents), failing when anything is there already.
  static Result<StagingFolder> create(fs::path path) {
    if (const platform::OsError error = platform::make_folder(path, platform::LinkCheck::last_component)) {
      return fail(fmt::format("Cannot prepare installation: {}", platform::os_error_text(error)));
    }
    return StagingFolder(std::move(path));
  }
  StagingFolder(StagingFolder&& other) noexcept
      : m_path(std::move(other.m_path)), m_armed(std::exchange(other.m_armed, false)) {}
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder() {
    if (!m_armed) return;
    (void)platform::remove_tree(m_path);
  }

  const fs::path& path() const { return m_path; }

  /// Moves the folder to `target`; from then on it is no longer removed. Whatever appeared at
  /// the target since it was checked stays as it is.
  Result<void> publish(const fs::path& target) {
    if (auto moved = platform::rename_without_replacing(m_path, target); !moved) {
      return fail(fmt::format("Cannot finish installation: {}", moved.error()));
    }
    m_armed = false;
    return {};
  }

 private:
  explicit StagingFolder(fs::path path) : m_path(std::move(path)) {}
  fs::path m_path;
  bool m_armed = true;
};

/// Whole-percent progress while copying: an event when the whole percent passes the last one
/// reported, or when the bytes written reach the declared total.
class InstallProgress {
 public:
  InstallProgress(EventSink& events, const std::optional<std::string>& operation_id, std::uint64_t declared_total)
      : m_events(events), m_operation_id(operation_id), m_total(declared_total) {}

  void started() { emit(m_total != 0 ? std::optional(0.0) : std::nullopt, 0); }

  void wrote(std::uint64_t extracted) {
    if (m_total == 0) {
      if (extracted == m_total) emit(std::nullopt, extracted);
      return;
    }
    const double percent =
        std::min(static_cast<double>(extracted) / static_cast<double>(m_total) * 100.0, kPercentCap);
    const auto whole = static_cast<std::uint64_t>(std::floor(percent));
    if (whole > m_last_whole || extracted == m_total) {
      m_last_whole = whole;
      emit(percent, extracted);
    }
  }

 private:
  void emit(std::optional<double> percent, std::uint64_t extracted) {
    (void)m_events.emit(kGameInstallProgress,
                        game_install_progress(m_operation_id, "installing", percent, extracted, m_total));
  }

  EventSink& m_events;
  const std::optional<std::string>& m_operation_id;
  const std::uint64_t m_total;
  std::uint64_t m_last_whole = 0;
};


/// Game files are created readable by everyone; an entry whose Unix mode lets anyone execute
/// it (the game's executable, its helper programs) is created executable.
std::uint32_t file_mode(const ZipEntry& entry) {
  const auto mode = unix_mode(entry.host_system, entry.external_attributes);
  return mode && (*mode & 0111) != 0 ? 0755 : 0644;
}

struct Extraction {
  const ZipArchive& archive;
  const fs::path& staging;
  const InstallLimits& limits;
  InstallProgress& progress;
  std::vector<std::byte> buffer = std::vector<std::byte>(kCopyBufferSize);
  std::uint64_t extracted = 0;

  Result<void> run() {
    for (std::uint64_t i = 0; i < archive.entry_count(); ++i) VK_TRY_VOID(extract(i));
    return {};
  }

  Result<void> extract(std::uint64_t index) {
    auto reader = archive.open_entry(index);
    if (!reader) return fail(fmt::format("ZIP entry error: {}", reader.error()));
    const ZipEntry entry = VK_TRY(archive.entry(index));
    const auto path = safe_relative_path(entry.raw_name);
    if (!path) return fail(std::string(kUnsafePath));
    if (is_symbolic_link(entry)) return fail(std::string(kSymbolicLink));
    if (breaks_windows_path_rule(*path)) return fail(std::string(kInvalidWindowsPath));

    const bool folder = is_folder_entry(entry.raw_name);
    fs::path destination = staging;
    for (std::size_t i = 0; i < path->size(); ++i) {
      destination /= platform::path_from_utf8((*path)[i]);
      if (i + 1 < path->size() || folder) VK_TRY_VOID(make_folder(destination));
    }
    if (folder) return {};
    // Nothing in the staging folder is a link, and nothing may become one: never follow one.
    auto file = platform::WritableFile::open(destination, 0, file_mode(entry));
    if (!file) return fail(fmt::format("Cannot create game file: {}", file.error()));

    VK_TRY_VOID(copy(*reader, *file));
    if (auto closed = file->close(); !closed) return fail(fmt::format("Extraction failed: {}", closed.error()));
    return {};
  }

  /// Creates one folder of the season below the staging folder, unless it is there already.
  /// Each folder is made by itself, so paths longer than Windows' old 260-character limit work.
  static Result<void> make_folder(const fs::path& folder) {
    const platform::OsError error = platform::make_folder(folder, platform::LinkCheck::last_component);
    if (error == 0) return {};
    if (platform::already_exists(error)) {
      const auto kind = platform::look_up(folder, platform::Links::dont_follow);
      if (kind && *kind == platform::FileKind::directory) return {};
    }
    return fail(platform::os_error_text(error));
  }

  /// Copies one entry through the buffer. The read budget ends the entry one byte past the
  /// limit whatever its header declares, so an archive that inflates far beyond what it
  /// declares is stopped within one buffer.
  Result<void> copy(ZipEntryReader& reader, platform::WritableFile& file) {
    std::uint64_t budget = std::max<std::uint64_t>(limits.max_total_bytes + 1 - std::min(extracted, limits.max_total_bytes), 1);
    while (true) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(budget, buffer.size()));
      auto read = reader.read(std::span(buffer.data(), want));
      if (!read) return fail(fmt::format("Extraction failed: {}", read.error()));
      if (*read == 0) return {};
      if (auto written = file.write_all(std::span(buffer.data(), *read)); !written) {
        return fail(fmt::format("Extraction failed: {}", written.error()));
      }
      budget -= *read;
      if (*read > UINT64_MAX - extracted || extracted + *read > limits.max_total_bytes) {
        return fail("Extracted data exceeds size limit");
      }
      extracted += *read;
      progress.wrote(extracted);
    }
  }
};

fs::path staging_path(const fs::path& installation_root, const Season& season) {
  return installation_root / (std::string(season.folder_name) + std::string(kStagingSuffix));
}

}  // namespace

Result<ArchiveScan> scan_archive(const ZipArchive& archive, const InstallLimits& limits) {
  if (archive.entry_count() > limits.max_entries) return fail("The ZIP contains too many entries");
  ArchiveScan scanned;
  std::uint64_t& declared_total = scanned.declared_total;
  for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
    const ZipEntry entry = VK_TRY(archive.entry(i));
    if (entry.declared_size > UINT64_MAX - declared_total) return fail("Invalid archive size");
    declared_total += entry.declared_size;
    if (declared_total > limits.max_total_bytes) return fail("ZIP exceeds the maximum installation size");
    if (!safe_relative_path(entry.raw_name)) return fail(std::string(kUnsafePath));
    if (is_symbolic_link(entry)) return fail(std::string(kSymbolicLink));
    if (!is_folder_entry(entry.raw_name)) scanned.file_sizes.push_back(entry.declared_size);
  }
  return scanned;
}

Result<fs::path> install_season(const InstallRequest& request, EventSink& events, const InstallLimits& limits) {
  const Season& season = request.season;
  const auto archive_kind = platform::look_up(request.archive, platform::Links::follow);
  if (!archive_kind || *archive_kind != platform::FileKind::regular) {
    return fail(fmt::format("Downloaded ZIP not found. Download Season {} first.", season.number));
  }

  // One open file is verified and then read: whatever happens to the path meanwhile, the
  // entries extracted are those of the bytes whose digest matched.
  auto archive_file = platform::ReadableFile::open(request.archive);
  if (!archive_file) return fail(fmt::format("Cannot open ZIP: {}", archive_file.error()));
  if (const auto regular = archive_file->is_regular(); !regular || !*regular) {
    return fail(fmt::format("Downloaded ZIP not found. Download Season {} first.", season.number));
  }

  (void)events.emit(kGameInstallProgress,
                    game_install_progress(request.operation_id, "verifying", std::nullopt, 0, std::nullopt));
  const std::string digest = VK_TRY(sha256_of(*archive_file));
  if (!sha256_matches(digest, request.expected_sha256)) {
    return fail("Installation blocked: ZIP SHA-256 verification failed.");
  }

  const fs::path target = season_folder(request.installation_root, season);
  const fs::path staging = staging_path(request.installation_root, season);
  if (VK_TRY(platform::look_up(target, platform::Links::follow)) != platform::FileKind::missing) {
    return fail(fmt::format("Season {} is already installed in this location.", season.number));
  }
  if (VK_TRY(platform::look_up(staging, platform::Links::follow)) != platform::FileKind::missing) {
    return fail("An incomplete installation folder already exists. Please inspect it before retrying.");
  }
  std::error_code error;
  fs::create_directories(request.installation_root, error);
  if (error) return fail(fmt::format("Cannot create installation folder: {}", platform::os_error_text(error)));

  const ZipArchive archive = VK_TRY(ZipArchive::open(*archive_file));
  const ArchiveScan scanned = VK_TRY(scan_archive(archive, limits));
  const std::uint64_t declared_total = scanned.declared_total;
  // The extracted files must fit where the season folder will be, on whatever file system is
  // mounted there, before the staging folder is made: each file takes whole blocks.
  if (auto space = platform::free_space_for(request.installation_root)) {
    VK_TRY_VOID(platform::require_free_space(*space, platform::space_for_files(scanned.file_sizes, space->block_size)));
  }

  auto folder = VK_TRY(StagingFolder::create(staging));
  InstallProgress progress(events, request.operation_id, declared_total);
  progress.started();
  Extraction extraction{archive, folder.path(), limits, progress};
  VK_TRY_VOID(extraction.run());

  const auto executable = platform::look_up(folder.path() / season.executable, platform::Links::follow);
  if (!executable || *executable != platform::FileKind::regular) {
    return fail(fmt::format("Installation incomplete: {} not found", season.executable));
  }
  VK_TRY_VOID(folder.publish(target));

  (void)events.emit(kGameInstallProgress, game_install_progress(request.operation_id, "complete", 100.0,
                                                                extraction.extracted, declared_total));
  return target;
}

}  // namespace vk
