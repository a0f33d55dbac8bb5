// The archive reader over a real file: opened by a non-ASCII name, and from a file already
// open and read to its end (as the installer does after checking the digest).
#include "zip/zip_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8_path.h"
#include "testing/scratch_dir.h"
#include "testing/zip_writer.h"

namespace vk {
namespace {

std::string read_entry(const ZipArchive& archive, std::uint64_t index) {
  auto reader = archive.open_entry(index);
  EXPECT_TRUE(reader) << reader.error();
  if (!reader) return {};
  std::string content;
  std::vector<std::byte> buffer(7);
  while (true) {
    auto n = reader->read(buffer);
    EXPECT_TRUE(n) << n.error();
    if (!n || *n == 0) break;
    content.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  return content;
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesByPathAndFromAnOpenFile) {
  testing::ScratchDir dir;
  const auto path = dir.path() / platform::path_from_utf8("temporada \xc3\xb1 \xe5\xad\xa3.zip");
  auto stored = testing::ZipTestEntry::file("Varkhold.exe", "the game itself");
  stored.deflate = false;
  testing::write_zip(path, {stored, testing::ZipTestEntry::file("game/data.pak", std::string(5000, 'd'))});

  auto by_path = ZipArchive::open(path);
  ASSERT_TRUE(by_path) << by_path.error();
  ASSERT_EQ(by_path->entry_count(), 2u);
  EXPECT_EQ(by_path->entry(1)->raw_name, "game/data.pak");
  EXPECT_EQ(read_entry(*by_path, 0), "the game itself");

  auto file = platform::ReadableFile::open(path);
  ASSERT_TRUE(file) << file.error();
  // Read to its end, as hashing it leaves it.
  std::vector<std::byte> buffer(4096);
  while (true) {
    auto n = file->read(buffer);
    ASSERT_TRUE(n) << n.error();
    if (*n == 0) break;
  }
  auto from_file = ZipArchive::open(*file);
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(read_entry(*from_file, 1), std::string(5000, 'd'));
}

TEST(ZipArchive, RefusesWhatIsNotAnArchiveOrNotThere) {
  testing::ScratchDir dir;
  testing::write_text(dir / "not.zip", std::string(100, 'x'));
  EXPECT_EQ(ZipArchive::open(dir / "not.zip").error(), "Invalid ZIP archive: Not a zip archive");
  EXPECT_TRUE(ZipArchive::open(dir / "missing.zip").error().starts_with("Cannot open ZIP: "));
}

}  // namespace
}  // namespace vk
