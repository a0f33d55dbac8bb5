/*
 * Opens ZIP archives through libzip but also reads the entry names from the central directory with
 * its own parser, and refuses archives where the two readings differ. ZipArchive::open parses the
 * end records and directory first, then gives libzip a duplicate of the same file and checks entry
 * count, each name and each compression method. Entries report the raw names from the own parser.
 * ZipEntryReader streams one entry and fails when the data runs past or stops short of the size
 * libzip states. Both classes own their libzip handle and release it on destruction; moves pass it
 * on.
 */
#include "zip/zip_archive.h"

#include <fmt/format.h>
#include <zip.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/fs.h"

namespace vk {

namespace {

// The first form gives the text of a libzip error; the second builds a temporary error from a bare
// code and frees it afterwards.
std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Little-endian readers built from bytes, e.g. the bytes 50 4b 05 06 give 0x06054b50.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) { return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16); }
std::uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

Result<std::vector<unsigned char>> read_at(const platform::ReadableFile& file, std::uint64_t offset,
                                           std::uint64_t size) {
  std::vector<unsigned char> bytes(size);
  auto read = file.read_exactly_at(offset, std::as_writable_bytes(std::span(bytes)));
  if (!read) {
    // A short read keeps its message unchanged; any other failure gets a prefix.
    if (read.error() == "Premature end of file") return fail(read.error());
    return fail(fmt::format("Read error: {}", read.error()));
  }
  return bytes;
}

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndOfCentralDirectory = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
// The comment length is 16 bits, so the end record starts within the last 22 + 65535 bytes of the
// file.
constexpr std::uint64_t kMaxCommentSize = 0xFFFF;

/// The entry names straight from the central directory (ZIP64 included). Only what the names
/// need is read here; everything else about the archive is libzip's, and the two readings are
/// compared afterwards.
Result<std::vector<std::string>> read_raw_names(const platform::ReadableFile& file) {
  const std::uint64_t file_size = VK_TRY(file.size());
  if (file_size < kEndRecordSize) return fail("Not a zip archive");

  // A small file is read whole, e.g. a 100-byte file gives tail_offset 0 and a 100-byte tail.
  const std::uint64_t tail_size = std::min(file_size, kEndRecordSize + kMaxCommentSize);
  const std::uint64_t tail_offset = file_size - tail_size;
  const auto tail = VK_TRY(read_at(file, tail_offset, tail_size));
  // The last end record whose comment reaches exactly to the end of the file.
  std::optional<std::size_t> end_at;
  // Scans backwards from the last place a 22-byte record fits, so the first match is the one
  // nearest the end; the length check at byte 20 lets signature bytes inside a comment count only
  // if their length also lands on the file's end.
  for (std::size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
    if (u32(&tail[i]) == kEndOfCentralDirectory && i + kEndRecordSize + u16(&tail[i + 20]) == tail.size()) {
      end_at = i;
      break;
    }
  }
  if (!end_at) return fail("Not a zip archive");
  const unsigned char* end = &tail[*end_at];
  // The classic record gives the total entry count at byte 10, the directory size at 12 and its
  // offset at 16; a ZIP64 record below overrides all three.
  std::uint64_t count = u16(end + 10);
  std::uint64_t directory_size = u32(end + 12);
  std::uint64_t directory_offset = u32(end + 16);

  const std::uint64_t end_offset = tail_offset + *end_at;
  // A ZIP64 locator, when present, fills the 20 bytes right before the end record and holds the
  // record's offset at byte 8.
  if (end_offset >= kLocatorSize) {
    const auto locator = VK_TRY(read_at(file, end_offset - kLocatorSize, kLocatorSize));
    if (u32(locator.data()) == kZip64Locator) {
      const std::uint64_t record_offset = u64(&locator[8]);
      // The offset is checked against the file size before reading, so a locator pointing past the
      // end fails as not an archive.
      if (record_offset > file_size || file_size - record_offset < kZip64EndRecordSize) {
        return fail("Not a zip archive");
      }
      const auto record = VK_TRY(read_at(file, record_offset, kZip64EndRecordSize));
      if (u32(record.data()) != kZip64EndOfCentralDirectory) return fail("Not a zip archive");
      // In the 56-byte ZIP64 end record the total count sits at byte 32, the directory size at 40
      // and its offset at 48.
      count = u64(&record[32]);
      directory_size = u64(&record[40]);
      directory_offset = u64(&record[48]);
    }
  }
  // Every central header is at least 46 bytes, so a count above directory_size / 46 cannot fit;
  // this also bounds the reserve below, e.g. a 92-byte directory allows at most 2 entries.
  if (directory_offset > file_size || directory_size > file_size - directory_offset ||
      count > directory_size / kCentralHeaderSize) {
    return fail("Not a zip archive");
  }

  const auto directory = VK_TRY(read_at(file, directory_offset, directory_size));
  std::vector<std::string> names;
  names.reserve(count);
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each record is checked to lie inside the directory before its fields are read; its length is
    // 46 plus the name, extra and comment lengths at bytes 28, 30 and 32.
    if (directory.size() - at < kCentralHeaderSize || u32(&directory[at]) != kCentralHeader) {
      return fail("Not a zip archive");
    }
    const std::size_t name_size = u16(&directory[at + 28]);
    const std::size_t record_size = kCentralHeaderSize + name_size + u16(&directory[at + 30]) + u16(&directory[at + 32]);
    if (directory.size() - at < record_size) return fail("Not a zip archive");
    const auto* name = reinterpret_cast<const char*>(&directory[at + kCentralHeaderSize]);
    // The name is kept as raw bytes, NUL characters included.
    names.emplace_back(name, name_size);
    at += record_size;
  }
  return names;
}

/// Whether libzip's name (NUL characters shown as spaces) is the same stored name.
bool same_name(std::string_view libzip_name, std::string_view raw_name) {
  // E.g. the stored name "a\0b" matches libzip's "a b", while a real space in the stored name
  // matches only a space.
  if (libzip_name.size() != raw_name.size()) return false;
  for (std::size_t i = 0; i < raw_name.size(); ++i) {
    const char expected = raw_name[i] == '\0' ? ' ' : raw_name[i];
    if (libzip_name[i] != expected) return false;
  }
  return true;
}

}  // namespace

ZipEntryReader::ZipEntryReader(zip_file* file, std::uint64_t declared_size)
    : m_file(file), m_declared_size(declared_size) {}
// The moved-from reader keeps no file, so its destructor closes nothing.
ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)),
      m_declared_size(other.m_declared_size),
      m_position(other.m_position) {}
// Assignment swaps, so the handle this reader held goes to other and is closed when other is
// destroyed.
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept {
  std::swap(m_file, other.m_file);
  std::swap(m_declared_size, other.m_declared_size);
  std::swap(m_position, other.m_position);
  return *this;
}
ZipEntryReader::~ZipEntryReader() {
  if (m_file != nullptr) zip_fclose(m_file);
}

Result<std::size_t> ZipEntryReader::read(std::span<std::byte> buffer) {
  const zip_int64_t n = zip_fread(m_file, buffer.data(), buffer.size());
  if (n < 0) return fail(zip_error_text(zip_file_get_error(m_file)));
  const auto read = static_cast<std::uint64_t>(n);
  // Bytes handed out are counted against the declared size, e.g. declared 10, a read of 8 succeeds
  // and a following read of 4 fails because only 2 remain.
  if (read > m_declared_size - m_position) return fail("Entry data is longer than its declared size");
  m_position += read;
  // A zero-byte read counts as the end only when exactly the declared size has been read; earlier
  // it fails as too short.
  if (read == 0 && m_position != m_declared_size) return fail("Entry data is shorter than its declared size");
  return static_cast<std::size_t>(read);
}

ZipArchive::ZipArchive(zip* archive, std::vector<std::string> raw_names)
    : m_archive(archive), m_raw_names(std::move(raw_names)) {}
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : m_archive(std::exchange(other.m_archive, nullptr)), m_raw_names(std::move(other.m_raw_names)) {}
ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  std::swap(m_archive, other.m_archive);
  std::swap(m_raw_names, other.m_raw_names);
  return *this;
}
ZipArchive::~ZipArchive() {
  // zip_discard closes the archive without writing anything back.
  if (m_archive != nullptr) zip_discard(m_archive);
}

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
  // libzip works on its own duplicate, so the file opened here may close when this function
  // returns.
  auto file = platform::ReadableFile::open(path);
  if (!file) return fail(fmt::format("Cannot open ZIP: {}", file.error()));
  return open(*file);
}

namespace {

/// libzip over a duplicate of the open file, reading from its first byte; libzip takes the
/// duplicate over, and only when it succeeds.
Result<zip*> open_with_libzip(const platform::ReadableFile& file) {
#ifdef _WIN32
  HANDLE duplicate = nullptr;
  // DuplicateHandle gives libzip a handle of its own with the same access rights.
  if (!::DuplicateHandle(::GetCurrentProcess(), file.native(), ::GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(static_cast<int>(::GetLastError()))));
  }
  zip_error_t error;
  zip_error_init(&error);
  // Offset 0 and length -1 make the source cover the whole file from its first byte.
  zip_source_t* source = zip_source_win32handle_create(duplicate, 0, -1, &error);
  if (source == nullptr) {
    ::CloseHandle(duplicate);
    const std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail(fmt::format("Invalid ZIP archive: {}", text));
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);  // closes the duplicate
    const std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail(fmt::format("Invalid ZIP archive: {}", text));
  }
  zip_error_fini(&error);
  return archive;
#else
  // F_DUPFD_CLOEXEC returns the lowest free descriptor with close-on-exec set, so started programs
  // do not inherit it.
  const int libzip_fd = ::fcntl(file.native(), F_DUPFD_CLOEXEC, 0);
  if (libzip_fd < 0) return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(errno)));
  // The duplicate shares the file position, which hashing may have left at the end.
  if (::lseek(libzip_fd, 0, SEEK_SET) != 0) {
    const int error = errno;
    ::close(libzip_fd);
    return fail(fmt::format("Cannot open ZIP: {}", platform::os_error_text(error)));
  }
  int error_code = 0;
  zip* archive = zip_fdopen(libzip_fd, ZIP_RDONLY, &error_code);
  if (archive == nullptr) {
    ::close(libzip_fd);
    return fail(fmt::format("Invalid ZIP archive: {}", zip_error_text(error_code)));
  }
  return archive;
#endif
}

}  // namespace

Result<ZipArchive> ZipArchive::open(const platform::ReadableFile& file) {
  // The own parser runs first, so an archive it rejects never reaches libzip.
  auto raw_names = read_raw_names(file);
  if (!raw_names) return fail(fmt::format("Invalid ZIP archive: {}", raw_names.error()));
  zip* archive = VK_TRY(open_with_libzip(file));
  // From here opened owns the libzip handle, so each failure return below discards it.
  ZipArchive opened(archive, std::move(*raw_names));

  // The counts must agree before names are compared index by index.
  if (opened.entry_count() != opened.m_raw_names.size()) {
    return fail("Invalid ZIP archive: the central directory could not be read consistently");
  }
  for (std::uint64_t i = 0; i < opened.m_raw_names.size(); ++i) {
    // ZIP_FL_ENC_RAW asks for the stored bytes without conversion, so both sides compare the same
    // bytes.
    const char* name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (name == nullptr || !same_name(name, opened.m_raw_names[i])) {
      return fail("Invalid ZIP archive: the central directory could not be read consistently");
    }
    // Season archives hold stored and deflated data only. libzip would also unpack bzip2, LZMA,
    // zstd and the like through whatever the system's libraries offer; none of that is read.
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry whose stat fails or states no method is let through here; only a stated method
    // other than stored or deflate is refused.
    if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_METHOD) != 0 &&
        stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
      return fail(fmt::format("Invalid ZIP archive: {}", zip_error_text(ZIP_ER_COMPNOTSUPP)));
    }
  }
  return opened;
}

std::uint64_t ZipArchive::entry_count() const {
  // A negative answer from libzip is taken as zero entries.
  const zip_int64_t count = zip_get_num_entries(m_archive, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

Result<ZipEntry> ZipArchive::entry(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // An index beyond the archive fails in zip_stat_index, before m_raw_names is indexed with it.
  if (zip_stat_index(m_archive, index, ZIP_FL_ENC_RAW, &stat) != 0) return fail(zip_error_text(zip_get_error(m_archive)));
  // A size libzip cannot state is reported as an inconsistent archive.
  if ((stat.valid & ZIP_STAT_SIZE) == 0) return fail(zip_error_text(ZIP_ER_INCONS));
  std::uint8_t host_system = 0;
  std::uint32_t attributes = 0;
  // Host system and external attributes are passed on as stored, for the caller to interpret.
  if (zip_file_get_external_attributes(m_archive, index, 0, &host_system, &attributes) != 0) {
    return fail(zip_error_text(zip_get_error(m_archive)));
  }
  return ZipEntry{m_raw_names[index], stat.size, host_system, attributes};
}

Result<ZipEntryReader> ZipArchive::open_entry(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(m_archive, index, 0, &stat) != 0) return fail(zip_error_text(zip_get_error(m_archive)));
  if ((stat.valid & ZIP_STAT_SIZE) == 0) return fail(zip_error_text(ZIP_ER_INCONS));
  // The size from stat becomes the reader's declared size, which read holds the data to.
  zip_file* file = zip_fopen_index(m_archive, index, 0);
  if (file == nullptr) return fail(zip_error_text(zip_get_error(m_archive)));
  return ZipEntryReader(file, stat.size);
}

}  // namespace vk
