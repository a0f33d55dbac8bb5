/*
 * Encodes, decodes, reads and writes the installed-version receipt and the update journal as JSON.
 * Decoding reads each key through StrictRecord and trusts the fields only once finish() reports no
 * error. Nested previous receipts and file entries are decoded only after that point. Writes go
 * through a ".writing" sibling: any leftover is cleared, the sibling is created, written, flushed
 * and closed, and then renamed onto the target, after which the file and its folder are flushed.
 * Reads open the file without links, cap its size, decode it, and load_journal also checks that
 * the journal belongs to the given season and platform.
 */
#include "game_updater/records.h"

#include <limits>
#include <unordered_set>

#include "game_updater/blocked.h"
#include "game_updater/durable_steps.h"
#include "game_updater/fault_point.h"
#include "game_updater/case_fold.h"
#include "game_updater/manifest.h"
#include "game_updater/safe_paths.h"
#include "game_updater/targets.h"
#include "base/sha256.h"
#include "commands/strict_record.h"
#include "platform/fs.h"
#include "platform/link_free_files.h"

namespace vk {

namespace {

using platform::FileAccess;
using platform::FileKind;
using platform::LinkCheck;
using platform::LinkFreeFile;
using platform::Links;

constexpr std::uint32_t kExecutableMode = 0755;
constexpr std::uint32_t kPlainMode = 0644;

// An absent value is written as JSON null, the form decode_journal_file reads back as absent.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Result<Json> parse_object_text(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("not JSON");
  if (!value.is_object()) return fail("not a JSON object");
  return value;
}

Result<Receipt> decode_receipt_value(const Json& value) {
  StrictRecord record(value);
  Receipt receipt;
  receipt.schema_version = record.integer<std::uint8_t>("schema_version");
  receipt.season = record.integer<std::uint8_t>("season");
  receipt.platform = record.string("platform");
  receipt.revision = record.string("revision");
  // Fields read above are used only when finish reports no error, so a missing or mistyped key
  // never yields a partly filled receipt.
  if (auto error = record.finish()) return fail(error->describe());
  return receipt;
}

Result<JournalFile> decode_journal_file(const Json& value) {
  StrictRecord record(value);
  JournalFile file;
  file.path = record.string("path");
  file.old_sha256 = record.optional_string("old_sha256");
  file.new_sha256 = record.optional_string("new_sha256");
  // The cap is the 32-bit maximum, so the cast below cannot lose bits.
  if (auto mode = record.optional_unsigned_integer("mode", std::numeric_limits<std::uint32_t>::max())) {
    file.mode = static_cast<std::uint32_t>(*mode);
  }
  if (auto error = record.finish()) return fail(error->describe());
  return file;
}

/// Reads at most `limit` bytes of an open file (one more tells that it is longer).
Result<std::string> read_up_to(LinkFreeFile& file, std::uint64_t limit) {
  // Reading stops at end of file or once the content passes `limit`, so it may go up to one buffer
  // past the limit. For example, with a limit of 10 and a file of 11 bytes, one read returns 11
  // bytes and the loop ends. Callers compare the size with `limit` themselves.
  std::string content;
  // A 64 KiB buffer on the stack; read fills at most this much per call.
  std::byte buffer[65536];
  while (content.size() <= limit) {
    const auto n = file.read(buffer);
    if (!n) return fail(platform::os_error_text(n.error()));
    if (*n == 0) break;
    content.append(reinterpret_cast<const char*>(buffer), *n);
  }
  return content;
}

/// An open file that is a regular file and holds at most `limit` bytes: its content. "Too
/// large" and "not a regular file" are told apart from failures to read.
enum class SmallFileFault { cannot_look, not_regular, too_large, unreadable };
std::expected<std::string, SmallFileFault> read_small_file(LinkFreeFile& file, std::uint64_t limit) {
  const auto stamp = file.stamp();
  if (!stamp) return std::unexpected(SmallFileFault::cannot_look);
  if (!stamp->regular) return std::unexpected(SmallFileFault::not_regular);
  // The size recorded at open time refuses large files before any reading.
  if (stamp->size > limit) return std::unexpected(SmallFileFault::too_large);
  auto text = read_up_to(file, limit);
  if (!text) return std::unexpected(SmallFileFault::unreadable);
  // Checked again after reading because the file can grow between the stamp and the read.
  if (text->size() > limit) return std::unexpected(SmallFileFault::too_large);
  return std::move(*text);
}

// replace_extension swaps only the last extension, so "dir/state.json" becomes
// "dir/state.writing". Two targets that differ only in extension would share one temporary name.
std::filesystem::path writing_path(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary.replace_extension("writing");
  return temporary;
}

}  // namespace

Json receipt_to_json(const Receipt& receipt) {
  Json out = Json::object();
  out["schema_version"] = receipt.schema_version;
  out["season"] = receipt.season;
  out["platform"] = receipt.platform;
  out["revision"] = receipt.revision;
  return out;
}

Json journal_to_json(const Journal& journal) {
  Json out = Json::object();
  out["schema_version"] = journal.schema_version;
  out["season"] = journal.season;
  out["platform"] = journal.platform;
  out["revision"] = journal.revision;
  // Null stands for "no earlier receipt"; decode_journal treats null and an absent key alike.
  out["previous_receipt"] = journal.previous_receipt ? receipt_to_json(*journal.previous_receipt) : Json(nullptr);
  out["committed"] = journal.committed;
  Json files = Json::array();
  for (const JournalFile& file : journal.files) {
    Json entry = Json::object();
    entry["path"] = file.path;
    entry["old_sha256"] = optional_text(file.old_sha256);
    entry["new_sha256"] = optional_text(file.new_sha256);
    entry["mode"] = file.mode ? Json(*file.mode) : Json(nullptr);
    files.push_back(std::move(entry));
  }
  out["files"] = std::move(files);
  return out;
}

Result<Receipt> decode_receipt(std::string_view text) {
  const Json value = VK_TRY(parse_object_text(text));
  return decode_receipt_value(value);
}

Result<Journal> decode_journal(std::string_view text) {
  const Json value = VK_TRY(parse_object_text(text));
  StrictRecord record(value);
  Journal journal;
  journal.schema_version = record.integer<std::uint8_t>("schema_version");
  journal.season = record.integer<std::uint8_t>("season");
  journal.platform = record.string("platform");
  journal.revision = record.string("revision");
  // Read as any JSON value so that null is accepted here; it is decoded as a receipt only after
  // finish succeeds.
  const std::optional<Json> previous = record.optional_any("previous_receipt");
  journal.committed = record.boolean("committed");
  // The file list is copied out and decoded only after finish, so a fault in the journal's own
  // keys is reported before any entry fault.
  const Json files = record.array("files");
  if (auto error = record.finish()) return fail(error->describe());
  if (previous && !previous->is_null()) journal.previous_receipt = VK_TRY(decode_receipt_value(*previous));
  journal.files.reserve(files.size());
  for (const Json& file : files) journal.files.push_back(VK_TRY(decode_journal_file(file)));
  return journal;
}

Result<void> discard_unfinished_metadata(const std::filesystem::path& target) {
  const std::filesystem::path temporary = writing_path(target);
  auto leftover = platform::look_up(temporary, Links::dont_follow);
  // A failed lookup counts as no leftover here; if something is in fact there, creating the new
  // file below fails instead.
  if (leftover && *leftover != FileKind::missing) {
    // A folder or link in place of the temporary file is refused rather than removed, since
    // removing it could reach beyond this one file.
    if (*leftover == FileKind::directory || *leftover == FileKind::symlink) {
      return blocked("unsafe update metadata");
    }
    if (platform::remove_entry(temporary, LinkCheck::last_component) != 0) {
      return blocked("cannot replace update metadata");
    }
  }
  return {};
}

Result<void> write_metadata_atomically(const std::filesystem::path& target, const Json& value) {
  const std::filesystem::path temporary = writing_path(target);
  // Clears a leftover from an interrupted earlier write before the temporary file is created anew.
  VK_TRY_VOID(discard_unfinished_metadata(target));

  std::string text;
  try {
    // Encoding can throw, for example on text that is not valid UTF-8. It happens before any file
    // is touched, so a failure leaves the disk unchanged.
    text = value.dump();
  } catch (const Json::exception&) {
    return blocked("cannot encode update metadata");
  }

  fault_point("metadata.write");
  auto file = LinkFreeFile::open(temporary, FileAccess::create_new);
  if (!file) return blocked("cannot create update metadata");
  // From here a failure leaves no half-written companion behind.
  const bool saved = file->write_all(text) == 0 && file->flush() == 0 && file->close() == 0;
  if (!saved) {
    // On failure the temporary file is closed and removed, so the target keeps its old content and
    // the next write starts clean.
    file->close();
    (void)platform::remove_entry(temporary, LinkCheck::last_component);
    return blocked("cannot save update metadata");
  }

  // The target is changed only by this rename; until then readers see the previous metadata.
  if (auto published = rename_file(temporary, target, "metadata.rename", "cannot publish update metadata");
      !published) {
    (void)platform::remove_entry(temporary, LinkCheck::last_component);
    return published;
  }

  // The new name must survive a crash as well as the new bytes: flush the file and its folder.
  VK_TRY_VOID(flush_file(target, "metadata.flush", "cannot flush published update metadata"));
  return flush_folder(target.parent_path(), "metadata.folder.flush", "cannot flush published update metadata");
}

Result<std::optional<Receipt>> read_receipt(const std::filesystem::path& season_folder) {
  const auto path = VK_TRY(resolve_target(season_folder, kReceiptFileName, Missing::allowed));
  // A missing receipt, and a lookup that fails, both mean "no installed version" rather than an
  // error.
  auto kind = platform::look_up(path, Links::follow);
  if (!kind || *kind == FileKind::missing) return std::optional<Receipt>();

  auto file = LinkFreeFile::open(path, FileAccess::read);
  if (!file) return blocked("cannot read installed version");
  auto text = read_small_file(*file, kMaxReceiptBytes);
  if (!text) {
    // Faults in the file's shape are reported as an invalid version; faults in access are reported
    // as unreadable.
    if (text.error() == SmallFileFault::not_regular || text.error() == SmallFileFault::too_large) {
      return blocked("invalid installed version");
    }
    return blocked("cannot read installed version");
  }
  auto receipt = decode_receipt(*text);
  if (!receipt) return blocked("invalid installed version");
  return std::optional<Receipt>(std::move(*receipt));
}

Result<void> write_receipt(const std::filesystem::path& season_folder, const Receipt& receipt) {
  return write_metadata_atomically(season_folder / kReceiptFileName, receipt_to_json(receipt));
}

Result<void> write_journal(const std::filesystem::path& workspace, const Journal& journal) {
  return write_metadata_atomically(workspace / kJournalFileName, journal_to_json(journal));
}

Result<Journal> load_journal(const std::filesystem::path& workspace, std::uint8_t season,
                             std::string_view platform) {
  auto path = resolve_target(workspace, kJournalFileName, Missing::allowed);
  if (!path) return blocked("cannot inspect update journal");
  auto file = LinkFreeFile::open(*path, FileAccess::read);
  if (!file) return blocked("cannot inspect update journal");
  auto text = read_small_file(*file, kMaxJournalBytes);
  if (!text) {
    // Every SmallFileFault value is handled; unreadable falls through to the read error after the
    // switch.
    switch (text.error()) {
      case SmallFileFault::cannot_look:
      case SmallFileFault::not_regular:
        return blocked("cannot inspect update journal");
      case SmallFileFault::too_large:
        return blocked("update journal is too large");
      case SmallFileFault::unreadable:
        break;
    }
    return blocked("cannot read update journal");
  }
  auto decoded = decode_journal(*text);
  if (!decoded) return blocked("invalid update journal");
  Journal journal = std::move(*decoded);

  // A journal counts as this game's only when it is schema 1, has the same season and platform,
  // stays within kMaxJournalEntries entries, and has a revision that passes is_valid_revision.
  const bool owned = journal.schema_version == 1 && journal.season == season && journal.platform == platform &&
                     journal.files.size() <= kMaxJournalEntries && is_valid_revision(journal.revision);
  if (!owned) return blocked("update journal belongs to another game");

  // Paths are compared case-folded, so two entries that differ only in letter case are refused as
  // duplicates.
  std::unordered_set<std::string> seen;
  seen.reserve(journal.files.size());
  for (const JournalFile& entry : journal.files) {
    VK_TRY_VOID(check_relative_path(entry.path));
    // Only 0755 and 0644 are accepted, or no mode at all.
    const bool mode_ok = !entry.mode || *entry.mode == kExecutableMode || *entry.mode == kPlainMode;
    // An entry with neither an old nor a new digest says nothing about the file and is refused.
    const bool some_hash = entry.old_sha256 || entry.new_sha256;
    if (!seen.insert(fold_case(entry.path)).second || !some_hash || !mode_ok) {
      return blocked("invalid update journal entry");
    }
    if (entry.old_sha256) VK_TRY_VOID(parse_expected_sha256(*entry.old_sha256));
    if (entry.new_sha256) VK_TRY_VOID(parse_expected_sha256(*entry.new_sha256));
  }

  // Only the schema, season and platform of the earlier receipt are checked; its revision is not
  // checked here.
  if (journal.previous_receipt) {
    const Receipt& previous = *journal.previous_receipt;
    if (previous.schema_version != 1 || previous.season != season || previous.platform != platform) {
      return blocked("invalid previous game version in update journal");
    }
  }
  return journal;
}

}  // namespace vk
