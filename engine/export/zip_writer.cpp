/*
 * Builds a ZIP archive in memory from a list of entries, storing them at level 0 and deflating
 * them otherwise. Each entry's local header and data are appended in turn while its CRC,
 * compressed size and offset are noted; the central directory is then written from these notes,
 * and the end record closes the archive. All entries share one timestamp and one method. ZIP64 is
 * not written, so whatever would outgrow the 16-bit or 32-bit fields ends in a Failure.
 */
#include "engine/export/zip_writer.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <zlib.h>

#include "engine/base/byte_append.h"
#include "engine/base/failure.h"

namespace tsy {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// In ZIP this value marks a field whose real content is in a ZIP64 record, so the size checks
// refuse it as well as anything larger.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// Packs local time into two 16-bit fields, so the result depends on the process's time zone. The
// year check comes first because an earlier year would make the 7-bit year field negative.
DosStamp dosStamp(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_year + 1900 < 1980 || local.tm_year + 1900 > 2099) {
    throw Failure("date not in range 1980-2099");
  }
  DosStamp stamp;
  // Five bits of hour, six of minute and five of half seconds. A leap second of 60 is lowered to
  // 59, which keeps the last part at 29 or less.
  stamp.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (std::min(local.tm_sec, 59) / 2));
  stamp.date = static_cast<std::uint16_t>(((local.tm_year + 1900 - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  return stamp;
}

bool pureAscii(const std::string& name) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

// Raw deflate of bytes appended to out; returns the compressed size.
std::size_t deflateInto(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes, int level) {
  z_stream z{};
  // Raw deflate without a zlib header, matching the -15 with which readZip inflates.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  const std::size_t start = out.size();
  // An estimate that spares most growth; the loop below still enlarges the buffer whenever less
  // than 4096 bytes are free.
  out.resize(start + deflateBound(&z, static_cast<uLong>(std::min<std::size_t>(bytes.size(), kMax32))) + 64);
  std::size_t consumed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && consumed < bytes.size()) {
      const std::size_t piece = std::min<std::size_t>(bytes.size() - consumed, 1u << 30);
      z.next_in = const_cast<Bytef*>(bytes.data() + consumed);
      z.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    const std::size_t written = start + z.total_out;
    if (out.size() - written < 4096) out.resize(out.size() + std::max<std::size_t>(out.size() / 4, 65536));
    // Set anew on each pass because a resize may have moved the buffer.
    z.next_out = out.data() + written;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - written, 1u << 30));
    // Z_FINISH may be given only once all input has been handed over. It can take several calls
    // until the stream ends, so the loop runs on Z_STREAM_END and not on the input.
    rc = deflate(&z, consumed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&z);
      throw InternalFault("deflate failed");
    }
  }
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  // Cuts off the unused room, so the next record follows the compressed data directly.
  out.resize(start + size);
  return size;
}

}  // namespace

std::vector<std::uint8_t> writeZip(std::span<const ZipEntry> entries, int level) {
  return writeZip(entries, level, std::chrono::system_clock::now());
}

std::vector<std::uint8_t> writeZip(std::span<const ZipEntry> entries, int level,
                                   std::chrono::system_clock::time_point at) {
  const DosStamp stamp = dosStamp(at);
  // Out-of-range levels are pulled in, so zlib's default level of -1 becomes 0 and stores the data
  // uncompressed.
  level = std::clamp(level, 0, 9);
  if (entries.size() > 0xFFFF) throw Failure("too many entries for a ZIP archive: " + std::to_string(entries.size()));

  // What the directory needs to know about an entry already written; the list runs parallel to
  // entries by index.
  struct Written {
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t offset;
  };
  std::vector<Written> written;
  written.reserve(entries.size());
  std::vector<std::uint8_t> out;
  // Only a reservation: 22 bytes for the end record, 30 and 46 for each entry's two headers, its
  // name twice, and a guess that deflate leaves a third of the data.
  std::size_t estimate = 22;
  for (const ZipEntry& e : entries) estimate += 30 + 46 + 2 * e.name.size() + e.bytes.size() / (level == 0 ? 1 : 3);
  out.reserve(estimate);

  for (const ZipEntry& e : entries) {
    if (e.name.size() > 0xFFFF) throw Failure("ZIP entry name longer than 65,535 bytes");
    // out.size() is tested here because it becomes this entry's 32-bit offset.
    if (e.bytes.size() >= kMax32 || out.size() >= kMax32) throw Failure("ZIP archive larger than 4 GiB");
    const std::uint64_t offset = out.size();
    const std::uint32_t crc = crcOf(e.bytes);
    appendU32LE(out, kLocalSignature);
    appendU16LE(out, kVersion);
    appendU16LE(out, pureAscii(e.name) ? 0 : kUtf8NameFlag);
    appendU16LE(out, level == 0 ? 0 : 8);
    appendU16LE(out, stamp.time);
    appendU16LE(out, stamp.date);
    appendU32LE(out, crc);
    // The compressed size is unknown until the data is written, so its place is kept as an index;
    // a pointer could be left dangling when out grows.
    const std::size_t sizesAt = out.size();
    appendU32LE(out, 0);
    appendU32LE(out, e.bytes.size());
    appendU16LE(out, e.name.size());
    appendU16LE(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    std::uint64_t compressed = e.bytes.size();
    if (level == 0) {
      out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    } else {
      compressed = deflateInto(out, e.bytes, level);
    }
    // Data that cannot be compressed grows slightly under deflate, so an entry that passed the
    // first check may still end up too large.
    if (compressed >= kMax32) throw Failure("ZIP archive larger than 4 GiB");
    patchU32LE(out, sizesAt, compressed);
    written.push_back({crc, compressed, offset});
  }

  const std::uint64_t directoryAt = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    appendU32LE(out, kCentralSignature);
    appendU16LE(out, kVersion);  // made by: MS-DOS attributes, version 2.0
    appendU16LE(out, kVersion);
    // Flags, method and stamp must repeat the local header's values, as must the sizes and CRC.
    appendU16LE(out, pureAscii(e.name) ? 0 : kUtf8NameFlag);
    appendU16LE(out, level == 0 ? 0 : 8);
    appendU16LE(out, stamp.time);
    appendU16LE(out, stamp.date);
    appendU32LE(out, written[i].crc);
    appendU32LE(out, written[i].compressed);
    appendU32LE(out, e.bytes.size());
    appendU16LE(out, e.name.size());
    appendU16LE(out, 0);  // extra
    appendU16LE(out, 0);  // comment
    appendU16LE(out, 0);  // disk
    appendU16LE(out, 0);  // internal attributes
    appendU32LE(out, 0);  // external attributes
    appendU32LE(out, written[i].offset);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  const std::uint64_t directorySize = out.size() - directoryAt;
  // Checked before the end record, whose 32-bit fields take the directory's size and offset.
  if (out.size() >= kMax32) throw Failure("ZIP archive larger than 4 GiB");
  appendU32LE(out, kEndSignature);
  appendU16LE(out, 0);
  appendU16LE(out, 0);
  // The count appears twice, for this disk and for the whole archive, which are the same here.
  appendU16LE(out, entries.size());
  appendU16LE(out, entries.size());
  appendU32LE(out, directorySize);
  appendU32LE(out, directoryAt);
  appendU16LE(out, 0);
  return out;
}

}  // namespace tsy
