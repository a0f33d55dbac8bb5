/*
 * Exercises the update records through the real file system in a scratch folder: writing the
 * journal and receipt, comparing their exact compact text, reading them back, and checking that
 * load_journal and read_receipt refuse each malformed or foreign record with its own message.
 * Every journal case starts from sample_journal and changes one thing, so each failure is due to
 * that change alone. The atomic-write test shows a leftover ".writing" file is replaced, while a
 * folder or link in its place blocks the write and leaves the journal as it was. Checks that need
 * a file link are skipped where one cannot be made.
 */
#include "game_updater/records.h"

#include <gtest/gtest.h>

#include <functional>

#include "seasons/seasons.h"
#include "testing/folder_link.h"
#include "testing/scratch_dir.h"

namespace vk {
namespace {

using testing::read_text;
using testing::ScratchDir;
using testing::write_text;

// Sixty-four characters, the length of a hex SHA-256 digest, so these pass the hash check; the
// "short hash" case shows that a shorter value does not.
const std::string kOld(64, 'a');
const std::string kNew(64, 'b');

Journal sample_journal() {
  Journal journal;
  journal.season = 3;
  journal.platform = std::string(kSeasonPlatformWord);
  journal.revision = "4.0.1";
  journal.previous_receipt = Receipt{1, 3, std::string(kSeasonPlatformWord), "4.0.0"};
  // Three entries, one of each shape a JournalFile allows: a changed file with a mode, a new file
  // (no old hash, no mode) and a deleted file (no new hash).
  journal.files = {{"game/a.rpy", kOld, kNew, 0644}, {"game/new.rpy", std::nullopt, kNew, std::nullopt},
                   {"game/old.rpyc", kOld, std::nullopt, std::nullopt}};
  return journal;
}

TEST(Records, AreWrittenCompactlyInKeyOrderAndReadBack) {
  ScratchDir dir;
  ASSERT_TRUE(write_journal(dir.path(), sample_journal()));
  // The expected text shows the fixed key order, that absent optionals are written as null rather
  // than left out, and that mode 0644 is stored in decimal: 6*64 + 4*8 + 4 = 420.
  EXPECT_EQ(read_text(dir / "journal.json"),
            R"({"schema_version":1,"season":3,"platform":")" + std::string(kSeasonPlatformWord) +
                R"(","revision":"4.0.1",)"
                R"("previous_receipt":{"schema_version":1,"season":3,"platform":")" +
                std::string(kSeasonPlatformWord) + R"(","revision":"4.0.0"},)"
            R"("committed":false,"files":[{"path":"game/a.rpy","old_sha256":")" +
                kOld + R"(","new_sha256":")" + kNew + R"(","mode":420},)" +
                R"({"path":"game/new.rpy","old_sha256":null,"new_sha256":")" + kNew + R"(","mode":null},)" +
                R"({"path":"game/old.rpyc","old_sha256":")" + kOld + R"(","new_sha256":null,"mode":null}]})");
  // Equality with a fresh sample proves the round trip, including that each null decodes back to
  // nullopt.
  auto loaded = load_journal(dir.path(), 3, kSeasonPlatformWord);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, sample_journal());

  // The platform differs from the journal's, which read_receipt accepts because it does not judge
  // the values.
  ASSERT_TRUE(write_receipt(dir.path(), {1, 3, "linux", "4.0.1"}));
  EXPECT_EQ(read_text(dir / ".vk-game-version.json"),
            R"({"schema_version":1,"season":3,"platform":"linux","revision":"4.0.1"})");
  auto receipt = read_receipt(dir.path());
  ASSERT_TRUE(receipt && *receipt);
  EXPECT_EQ((*receipt)->revision, "4.0.1");
  // The temporary file has been renamed onto the target, so nothing is left beside it.
  EXPECT_FALSE(std::filesystem::exists(dir / ".vk-game-version.writing"));
}

TEST(ReadReceipt, ToleratesAbsenceAndBoundsTheSize) {
  ScratchDir dir;
  // A missing receipt is success holding nullopt, not a failure.
  auto none = read_receipt(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  const std::string body = R"({"schema_version":1,"season":1,"platform":"linux","revision":"r"})";
  // Trailing white space is allowed after the object, so padding with spaces makes a valid receipt
  // of exactly 4096 bytes; one more byte is refused although the JSON is still valid.
  write_text(dir / ".vk-game-version.json", body + std::string(4096 - body.size(), ' '));
  EXPECT_TRUE(read_receipt(dir.path()));
  write_text(dir / ".vk-game-version.json", body + std::string(4097 - body.size(), ' '));
  EXPECT_EQ(read_receipt(dir.path()).error(), "Game update blocked: invalid installed version");

  // A missing key, an unknown key, text after the object and a non-object all fail with the same
  // message.
  for (std::string_view bad : {R"({"schema_version":1,"season":1,"platform":"linux"})",
                               R"({"schema_version":1,"season":1,"platform":"linux","revision":"r","x":1})",
                               R"({"schema_version":1,"season":1,"platform":"linux","revision":"r"} x)", "[]"}) {
    write_text(dir / ".vk-game-version.json", bad);
    EXPECT_EQ(read_receipt(dir.path()).error(), "Game update blocked: invalid installed version") << bad;
  }

  std::filesystem::remove(dir / ".vk-game-version.json");
  // A folder under the receipt's name fails in resolve_target, which has its own message.
  std::filesystem::create_directory(dir / ".vk-game-version.json");
  EXPECT_EQ(read_receipt(dir.path()).error(), "Game update blocked: update target is not a regular file");
}

TEST(LoadJournal, RefusesJournalsItCannotTrust) {
  const std::string blocked = "Game update blocked: ";
  struct Case {
    std::string_view name;
    std::function<void(Json&)> change;
    std::string expected;
    std::uint8_t season = 3;
  };
  // An empty expected message means the changed journal must still load; season overrides the
  // season passed to load_journal, so "other season" leaves the JSON as it is.
  const std::vector<Case> cases = {
      {"unknown key", [](Json& j) { j["extra"] = true; }, blocked + "invalid update journal"},
      {"unknown entry key", [](Json& j) { j["files"][0]["size"] = 1; }, blocked + "invalid update journal"},
      {"missing committed", [](Json& j) { j.erase("committed"); }, blocked + "invalid update journal"},
      {"other season", [](Json&) {}, blocked + "update journal belongs to another game", 2},
      {"schema 2", [](Json& j) { j["schema_version"] = 2; }, blocked + "update journal belongs to another game"},
      {"other platform", [](Json& j) { j["platform"] = kSeasonPlatformWord == "linux" ? "windows" : "linux"; }, blocked + "update journal belongs to another game"},
      {"bad revision", [](Json& j) { j["revision"] = "a b"; }, blocked + "update journal belongs to another game"},
      {"unsafe path", [](Json& j) { j["files"][0]["path"] = "../x"; }, blocked + "unsafe file path"},
      {"protected path", [](Json& j) { j["files"][0]["path"] = "game/saves/1.save"; },
       blocked + "protected or unsafe file path"},
      {"both hashes null",
       [](Json& j) {
         // Both hashes null describes an entry that neither existed nor remains, which the journal
         // rules forbid.
         j["files"][0]["old_sha256"] = nullptr;
         j["files"][0]["new_sha256"] = nullptr;
       },
       blocked + "invalid update journal entry"},
      {"case-folded duplicate", [](Json& j) { j["files"][1]["path"] = "GAME/A.rpy"; },
       blocked + "invalid update journal entry"},
      {"mode 777", [](Json& j) { j["files"][0]["mode"] = 511; }, blocked + "invalid update journal entry"},
      {"short hash", [](Json& j) { j["files"][2]["old_sha256"] = "abc"; }, "Invalid expected SHA-256"},
      {"foreign previous receipt", [](Json& j) { j["previous_receipt"]["season"] = 1; },
       blocked + "invalid previous game version in update journal"},
      {"null previous receipt", [](Json& j) { j["previous_receipt"] = nullptr; }, ""},
      {"absent mode", [](Json& j) { j["files"][1].erase("mode"); }, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Json json = journal_to_json(sample_journal());
    c.change(json);
    // The text is written raw instead of through write_journal, so the decoder sees exactly the
    // changed JSON.
    write_text(dir / "journal.json", json.dump());
    auto loaded = load_journal(dir.path(), c.season, kSeasonPlatformWord);
    if (c.expected.empty()) {
      EXPECT_TRUE(loaded) << c.name << ": " << loaded.error();
    } else {
      ASSERT_FALSE(loaded) << c.name;
      EXPECT_EQ(loaded.error(), c.expected) << c.name;
    }
  }

  ScratchDir dir;
  // A missing journal is reported as a failure to inspect, not as a separate state.
  EXPECT_EQ(load_journal(dir.path(), 3, kSeasonPlatformWord).error(), blocked + "cannot inspect update journal");
  // A journal that is a link to a file holding a valid journal is refused with the same message as
  // a missing one.
  if (auto made = testing::make_file_link(dir / "journal.json", dir / "elsewhere.json"); !made) {
    GTEST_SKIP() << made.error();
  }
  write_text(dir / "elsewhere.json", journal_to_json(sample_journal()).dump());
  EXPECT_EQ(load_journal(dir.path(), 3, kSeasonPlatformWord).error(), blocked + "cannot inspect update journal");
}

TEST(WriteMetadataAtomically, ReplacesALeftoverButNeverAFolder) {
  ScratchDir dir;
  // A half-written leftover must be removed before the new temporary file is created.
  write_text(dir / "journal.writing", "half a journ");
  ASSERT_TRUE(write_journal(dir.path(), sample_journal()));
  EXPECT_FALSE(std::filesystem::exists(dir / "journal.writing"));

  const std::string before = read_text(dir / "journal.json");
  std::filesystem::remove(dir / "journal.writing");
  // A folder where the temporary file goes blocks the write, and the journal keeps its old text.
  std::filesystem::create_directory(dir / "journal.writing");
  Journal changed = sample_journal();
  changed.committed = true;
  EXPECT_EQ(write_journal(dir.path(), changed).error(), "Game update blocked: unsafe update metadata");
  EXPECT_EQ(read_text(dir / "journal.json"), before);

  // Text that cannot be encoded as UTF-8 JSON is refused before anything is written.
  std::filesystem::remove(dir / "journal.writing");
  Journal unencodable = changed;
  // The byte 0xFF never occurs in UTF-8, so the revision cannot be encoded.
  unencodable.revision = "bad\xff";
  EXPECT_EQ(write_journal(dir.path(), unencodable).error(), "Game update blocked: cannot encode update metadata");
  EXPECT_EQ(read_text(dir / "journal.json"), before);

  // The temporary name is made a link to the journal itself; the write is refused instead of going
  // through the link.
  if (auto made = testing::make_file_link(dir / "journal.writing", dir / "journal.json"); !made) {
    GTEST_SKIP() << made.error();
  }
  EXPECT_EQ(write_journal(dir.path(), changed).error(), "Game update blocked: unsafe update metadata");
  EXPECT_EQ(read_text(dir / "journal.json"), before);
}

}  // namespace
}  // namespace vk
