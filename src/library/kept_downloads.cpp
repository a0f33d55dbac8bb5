/*
 * Keeps the received bytes of a season archive and a JSON record of them in one folder, under
 * names made of the season prefix and the lower-case digest. While a download runs,
 * note_in_progress writes a record with no length, and the bytes stay in the partial file. keep
 * moves the partial file into the folder and then writes the record with its length. take reverses
 * this, and anything that does not match is deleted. sweep prunes stale entries, and
 * kept_download_of reports the newest sound record of a season.
 */
#include "library/kept_downloads.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/link_free_files.h"
#include "platform/utf8_path.h"

namespace vk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBytesSuffix = ".bytes";
constexpr std::string_view kRecordSuffix = ".json";

// Only A–Z change, so an upper-case digest names the same files; every other byte passes through.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

using platform::regular_file_size;

/// Whether a file now has the other's name. A move that fails leaves both as they were.
bool moved(const fs::path& from, const fs::path& to) { return platform::rename_replacing(from, to).has_value(); }

/// Deletes a file, if it is there; one that cannot be deleted is left for the next sweep.
void discard(const fs::path& path) { (void)platform::remove_file(path); }

// Yields nothing unless regular_file_size reports a size for the path and the text both reads and
// parses.
std::optional<ResumeRecord> read_record(const fs::path& path) {
  if (!regular_file_size(path)) return std::nullopt;
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  return parse_resume_record(*text);
}

/// "season-2-" for season 2: the start of every name that season's kept downloads use.
std::string season_prefix(int season) { return fmt::format("season-{}-", season); }

}  // namespace

fs::path KeptDownloads::folder_in(const fs::path& app_data_dir) { return app_data_dir / "kept-downloads"; }

// The digest is lowered here so the paths and sweep's `own` comparison agree whatever case the
// caller used.
KeptDownloads::KeptDownloads(fs::path folder, int season, std::string_view sha256)
    : m_folder(std::move(folder)), m_season(season), m_sha256(ascii_lower(sha256)) {}

fs::path KeptDownloads::bytes_path() const {
  return m_folder / (season_prefix(m_season) + m_sha256 + std::string(kBytesSuffix));
}

fs::path KeptDownloads::record_path() const {
  return m_folder / (season_prefix(m_season) + m_sha256 + std::string(kRecordSuffix));
}

// The error_code overload of the iterator leaves a missing folder as an empty loop rather than an
// exception.
void KeptDownloads::sweep(std::int64_t now) const {
  std::error_code error;
  const std::string own = season_prefix(m_season) + m_sha256;
  for (const auto& entry : fs::directory_iterator(m_folder, error)) {
    const std::string name = platform::utf8_of(entry.path().filename());
    std::string stem;
    if (name.ends_with(kRecordSuffix)) stem = name.substr(0, name.size() - kRecordSuffix.size());
    else if (name.ends_with(kBytesSuffix)) stem = name.substr(0, name.size() - kBytesSuffix.size());
    else continue;
    // This season's other digests go regardless of age. For the rest, the record named after the
    // stem decides, so a .bytes file shares its .json's fate: now − time of 14 days plus one
    // second removes both.
    bool remove = stem.starts_with(season_prefix(m_season)) && stem != own;
    if (!remove) {
      const auto record = read_record(m_folder / (stem + std::string(kRecordSuffix)));
      // Bytes without a record, or a record that cannot be read, are of no use to anyone.
      remove = !record || now - record->time > kKeptDownloadLifetimeSeconds;
    }
    if (remove) discard(entry.path());
  }
}

// Any unsound case calls forget, so a bad record is not tried again. For example, a recorded
// length of 500 with 499 bytes on disk removes both files.
std::optional<KeptDownloads::Kept> KeptDownloads::take(const fs::path& partial) const {
  const auto record = read_record(record_path());
  if (!record) {
    forget();
    return std::nullopt;
  }
  if (record->length) {
    const auto size = regular_file_size(bytes_path());
    if (!size || *size != *record->length || *size == 0 || !moved(bytes_path(), partial)) {
      forget();
      return std::nullopt;
    }
    return Kept{*record, *size};
  }
  // Written by a download that never ended: its bytes are still in the partial file.
  const auto size = regular_file_size(partial);
  // With no recorded length, the partial file itself must be non-empty and, when a total is known,
  // no larger than it.
  if (!size || *size == 0 || (record->total && *size > *record->total)) {
    forget();
    return std::nullopt;
  }
  return Kept{*record, *size};
}

Result<void> KeptDownloads::note_in_progress(const ResumeRecord& record) const {
  std::error_code error;
  fs::create_directories(m_folder, error);
  if (error) return fail(platform::os_error_text(error));
  // Any older kept bytes are dropped, and the length is cleared, because the live bytes are now in
  // the partial file.
  discard(bytes_path());
  ResumeRecord running = record;
  running.length.reset();
  return platform::write_file_atomically(record_path(), resume_record_text(running));
}

Result<void> KeptDownloads::keep(const fs::path& partial, ResumeRecord record) const {
  std::error_code error;
  fs::create_directories(m_folder, error);
  if (error) return fail(platform::os_error_text(error));
  const auto size = regular_file_size(partial);
  if (!size || !record.length || *size != *record.length) return fail(std::string("kept bytes changed"));
  // The bytes move before the record is written, so a record with a length never names bytes that
  // are absent; on a failed write they are moved back.
  VK_TRY_VOID(platform::rename_replacing(partial, bytes_path()));
  if (auto written = platform::write_file_atomically(record_path(), resume_record_text(record)); !written) {
    (void)moved(bytes_path(), partial);
    return written;
  }
  return {};
}

void KeptDownloads::forget() const {
  discard(bytes_path());
  discard(record_path());
}

std::optional<KeptSummary> kept_download_of(const fs::path& app_data_dir, int season, const fs::path& partial) {
  const fs::path folder = KeptDownloads::folder_in(app_data_dir);
  const std::string prefix = season_prefix(season);
  std::optional<KeptSummary> newest;
  std::int64_t newest_time = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = platform::utf8_of(entry.path().filename());
    if (!name.starts_with(prefix) || !name.ends_with(kRecordSuffix)) continue;
    const std::string sha256 = name.substr(prefix.size(), name.size() - prefix.size() - kRecordSuffix.size());
    const auto record = read_record(entry.path());
    if (!record) continue;
    const auto size = record->length ? regular_file_size(folder / (prefix + sha256 + std::string(kBytesSuffix)))
                                     : regular_file_size(partial);
    if (!size || *size == 0 || (record->length && *size != *record->length)) continue;
    // Equal times let the later entry win. newest_time's 0 never blocks the first sound record,
    // because `newest` is checked first.
    if (newest && record->time < newest_time) continue;
    newest = KeptSummary{sha256, *size, record->total};
    newest_time = record->time;
  }
  return newest;
}

}  // namespace vk
