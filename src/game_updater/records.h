#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vk {

/// The installed revision of a season, kept in ".vk-game-version.json" in the season folder.
struct Receipt {
  std::uint8_t schema_version = 1;
  std::uint8_t season = 0;
  std::string platform;
  std::string revision;

  bool operator==(const Receipt&) const = default;
};

/// One file a transaction touches. No old hash: the file did not exist; no new hash: the
/// transaction deletes it. Never both missing.
struct JournalFile {
  std::string path;
  std::optional<std::string> old_sha256;
  std::optional<std::string> new_sha256;
  std::optional<std::uint32_t> mode;

  bool operator==(const JournalFile&) const = default;
};

/// The durable record of a transaction in progress ("journal.json" in the update workspace).
struct Journal {
  std::uint8_t schema_version = 1;
  std::uint8_t season = 0;
  std::string platform;
  std::string revision;
  std::optional<Receipt> previous_receipt;
  bool committed = false;
  std::vector<JournalFile> files;

  bool operator==(const Journal&) const = default;
};

inline constexpr std::string_view kReceiptFileName = ".vk-game-version.json";
inline constexpr std::string_view kJournalFileName = "journal.json";
inline constexpr std::uint64_t kMaxReceiptBytes = 4096;
inline constexpr std::uint64_t kMaxJournalBytes = 33554432;
inline constexpr std::size_t kMaxJournalEntries = 100000;

/// The records as compact JSON objects with their keys in the defined order.
Json receipt_to_json(const Receipt& receipt);
Json journal_to_json(const Journal& journal);

/// Strict decoding from text: one JSON object with exactly the record's keys (an optional value
/// may be null or left out), nothing but white space after it. Failure: what was wrong.
Result<Receipt> decode_receipt(std::string_view text);
Result<Journal> decode_journal(std::string_view text);

/// Replaces a metadata file so that a crash leaves the old content or the new one: the JSON goes
/// compactly to "<stem>.writing" beside it (created fresh, written, flushed), which is renamed
/// onto the target; then the target and its folder are flushed. A leftover "<stem>.writing"
/// file is removed first. Failures ("Game update blocked: " and): "unsafe update metadata",
/// "cannot replace update metadata", "cannot encode update metadata", "cannot create update
/// metadata", "cannot save update metadata", "cannot publish update metadata", "cannot flush
/// published update metadata".
Result<void> write_metadata_atomically(const std::filesystem::path& target, const Json& value);

/// Removes the "<stem>.writing" file an interrupted write_metadata_atomically left beside
/// `target`, if any; the target itself stays. Failures as for the leftover there: "unsafe update
/// metadata", "cannot replace update metadata".
Result<void> discard_unfinished_metadata(const std::filesystem::path& target);

/// The receipt in a season folder: nullopt when there is none. Failures: resolve_target's
/// reasons, "cannot read installed version", "invalid installed version" (over 4096 bytes, or
/// not a receipt). The values are not judged here.
Result<std::optional<Receipt>> read_receipt(const std::filesystem::path& season_folder);

/// Writes the receipt into a season folder (write_metadata_atomically).
Result<void> write_receipt(const std::filesystem::path& season_folder, const Receipt& receipt);

/// Writes the journal into an update workspace (write_metadata_atomically).
Result<void> write_journal(const std::filesystem::path& workspace, const Journal& journal);

/// Reads and checks the journal of an update workspace for a season. Failures ("Game update
/// blocked: " and): "cannot inspect update journal" (missing included), "update journal is too
/// large", "cannot read update journal", "invalid update journal", "update journal belongs to
/// another game", check_relative_path's reasons, "invalid update journal entry", "invalid
/// previous game version in update journal"; and "Invalid expected SHA-256".
Result<Journal> load_journal(const std::filesystem::path& workspace, std::uint8_t season,
                             std::string_view platform);

}  // namespace vk
