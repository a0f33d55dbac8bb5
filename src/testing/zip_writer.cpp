/*
 * Writes ZIP archives byte by byte for tests, with zlib used only for deflate and CRC. Each
 * entry's local header and body go out in order while its offset, CRC and sizes are recorded; the
 * central directory is then written from those records, followed by the end records. Bytes packs
 * little-endian integers and deflate_raw compresses a body in one call. Headers take the declared
 * size, names and attributes exactly as given, so an archive can describe its content falsely on
 * purpose.
 */
#include "testing/zip_writer.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace vk::testing {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFF;

class Bytes {
 public:
  // Each helper writes the low 2, 4 or 8 bytes of v, least significant first, and drops the rest,
  // e.g. u16(0x12345) writes 0x45 then 0x23.
  Bytes& u16(std::uint64_t v) { return put(v, 2); }
  Bytes& u32(std::uint64_t v) { return put(v, 4); }
  Bytes& u64(std::uint64_t v) { return put(v, 8); }
  Bytes& raw(const std::string& s) {
    m_bytes += s;
    return *this;
  }
  const std::string& str() const { return m_bytes; }

 private:
  Bytes& put(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::string m_bytes;
};

std::string deflate_raw(const std::string& data) {
  z_stream stream{};
  // Window bits of -15 give raw deflate with no zlib header or checksum, the form a ZIP body
  // holds.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound sizes the buffer so one Z_FINISH call completes the stream; the string is then
  // cut to total_out.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// What the central directory needs from each local entry: where its header starts, the CRC of the
// real data, the stored body length and the size to declare.
struct Written {
  std::uint64_t offset;
  std::uint32_t crc;
  std::uint64_t compressed;
  std::uint64_t size;
};

}  // namespace

ZipTestEntry ZipTestEntry::file(std::string name, std::string data, std::uint32_t mode) {
  // The Unix mode goes into the high 16 bits of the external attributes, e.g. 0100644 becomes
  // 0100644 << 16.
  return {std::move(name), std::move(data), true, 3, mode << 16, std::nullopt};
}

ZipTestEntry ZipTestEntry::folder(std::string name) {
  // A folder has no data, no compression, its directory mode in the high half and 0x10 in the low
  // half.
  return {std::move(name), "", false, 3, (040755u << 16) | 0x10, std::nullopt};
}

ZipTestEntry ZipTestEntry::symlink(std::string name, std::string target) {
  // The link target is the entry's content, stored uncompressed.
  return {std::move(name), std::move(target), false, 3, 0120777u << 16, std::nullopt};
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipTestEntry>& entries) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path.string());
  std::uint64_t offset = 0;
  auto emit = [&](const std::string& bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    offset += bytes.size();
  };

  std::vector<Written> written;
  written.reserve(entries.size());
  for (const ZipTestEntry& entry : entries) {
    // Empty data is never deflated and is written with method 0 in both headers.
    const std::string body = entry.deflate && !entry.data.empty() ? deflate_raw(entry.data) : entry.data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    const Written w{offset, crc, body.size(), entry.declared_size.value_or(entry.data.size())};
    // ZIP64 is chosen per entry once either size reaches 0xFFFFFFFF; the 32-bit fields then hold
    // 0xFFFFFFFF and a 16-byte extra field holds both sizes, uncompressed first.
    const bool zip64 = w.size >= kMax32 || w.compressed >= kMax32;
    Bytes extra;
    if (zip64) extra.u16(1).u16(16).u64(w.size).u64(w.compressed);
    Bytes local;
    // The version needed is 45 for ZIP64 entries and 20 otherwise; the method is 8 when the body
    // was deflated and 0 when stored.
    local.u32(0x04034b50).u16(zip64 ? 45 : 20).u16(0).u16(entry.deflate && !entry.data.empty() ? 8 : 0);
    local.u16(0).u16(0x5B79).u32(crc);
    local.u32(zip64 ? kMax32 : w.compressed).u32(zip64 ? kMax32 : w.size);
    local.u16(entry.name.size()).u16(extra.str().size()).raw(entry.name).raw(extra.str());
    emit(local.str());
    emit(body);
    written.push_back(w);
  }

  // The central directory starts right after the last body, since offset has counted every byte
  // emitted so far.
  const std::uint64_t directory_offset = offset;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipTestEntry& entry = entries[i];
    const Written& w = written[i];
    const bool zip64 = w.size >= kMax32 || w.compressed >= kMax32;
    Bytes extra;
    if (zip64) extra.u16(1).u16(16).u64(w.size).u64(w.compressed);
    Bytes central;
    // host_system fills the high byte of the version-made-by field, which tells readers how to
    // take the external attributes.
    central.u32(0x02014b50).u16((entry.host_system << 8) | 45).u16(zip64 ? 45 : 20).u16(0);
    central.u16(entry.deflate && !entry.data.empty() ? 8 : 0).u16(0).u16(0x5B79).u32(w.crc);
    central.u32(zip64 ? kMax32 : w.compressed).u32(zip64 ? kMax32 : w.size);
    central.u16(entry.name.size()).u16(extra.str().size()).u16(0).u16(0).u16(0);
    central.u32(entry.external_attributes).u32(w.offset).raw(entry.name).raw(extra.str());
    emit(central.str());
  }
  const std::uint64_t directory_size = offset - directory_offset;

  // Past 65535 entries a ZIP64 end record and its locator precede the classic end record, whose
  // two counts then read 0xFFFF; read_raw_names follows the locator to the real count.
  const bool zip64_end = entries.size() > 0xFFFF;
  if (zip64_end) {
    const std::uint64_t record_offset = offset;
    Bytes record;
    // The size field 44 counts the bytes after itself: the 56-byte record minus the 4-byte
    // signature and this 8-byte field.
    record.u32(0x06064b50).u64(44).u16((3 << 8) | 45).u16(45).u32(0).u32(0);
    record.u64(entries.size()).u64(entries.size()).u64(directory_size).u64(directory_offset);
    emit(record.str());
    Bytes locator;
    locator.u32(0x07064b50).u32(0).u64(record_offset).u32(1);
    emit(locator.str());
  }
  const std::uint64_t count = zip64_end ? 0xFFFF : entries.size();
  Bytes end;
  // The archive comment length is 0, so this 22-byte record ends the file.
  end.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count).u32(directory_size).u32(directory_offset).u16(0);
  emit(end.str());
  // flush also reports an earlier failed write, since the stream keeps its error state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vk::testing
