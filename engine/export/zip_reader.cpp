/*
 * Turns the bytes of a ZIP archive into a map of entry contents, working from the end of the
 * archive backwards. The end record, or its ZIP64 counterpart, gives the central directory; a
 * first pass over the directory validates its records, asks the filter and adds up the declared
 * sizes; a second pass fetches the chosen entries. Sizes, flags and CRC come from the central
 * directory, and the local header serves to find where the data starts. Nearly every read goes
 * through a bounds-checked view, and any contradiction ends the whole call with a Failure instead
 * of a partial result.
 */
#include "engine/export/zip_reader.h"

#include <algorithm>
#include <set>

#include <zlib.h>

#include "engine/base/failure.h"

namespace tsy {

namespace {

// Signatures are compared after a little-endian read, so 0x04034b50 stands for the bytes 50 4B 03
// 04, which begin with "PK".
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxEndScan = kEndSize + 0xFFFF;  // the end record and the longest comment
// Deflate cannot expand a byte into more than 1032 bytes; a larger claim is damage.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void damaged(const std::string& what) { throw Failure("damaged ZIP archive: " + what); }

// Little-endian reads that refuse to leave the archive.
class Bytes {
 public:
  // Keeps a view and no copy, so the archive must outlive this object and the slices taken from
  // it.
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t size() const { return bytes_.size(); }
  // Written as a subtraction because at + length could wrap around for values taken from the
  // archive. The first test keeps size() - at from wrapping: with 100 bytes, at 90 and length 20,
  // it compares 20 with 10 and refuses.
  bool fits(std::uint64_t at, std::uint64_t length) const { return at <= size() && length <= size() - at; }
  std::span<const std::uint8_t> slice(std::uint64_t at, std::uint64_t length) const {
    if (!fits(at, length)) damaged("a record runs past the end");
    return bytes_.subspan(at, length);
  }
  // Starts at the highest byte and shifts it up, so the bytes 50 4B 03 04 give 0x04034B50. The
  // width may be at most 8.
  std::uint64_t le(std::uint64_t at, int width) const {
    const auto s = slice(at, static_cast<std::uint64_t>(width));
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | s[i];
    return v;
  }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
  std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }
  std::uint64_t u64(std::uint64_t at) const { return le(at, 8); }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Looks for the end record from the last place it could start, moving towards the front because an
// archive comment of unknown length may follow it.
Directory findDirectory(const Bytes& in) {
  if (in.size() < kEndSize) throw Failure("not a ZIP archive");
  // At most 22 + 65,535 = 65,557 bytes are searched: an archive of 100,000 bytes is scanned down
  // to offset 34,443.
  const std::uint64_t lowest = in.size() > kMaxEndScan ? in.size() - kMaxEndScan : 0;
  std::uint64_t at = in.size() - kEndSize;
  for (;; --at) {
    // The signature may also occur by chance inside other data, so a match counts only if the
    // comment length found there fits in the archive. Bytes after the comment are tolerated.
    if (in.u32(at) == kEndSignature && at + kEndSize + in.u16(at + 20) <= in.size()) break;
    // Tested before the decrement, so at cannot drop below zero and wrap.
    if (at == lowest) throw Failure("not a ZIP archive");
  }
  if (in.u16(at + 4) != 0 || in.u16(at + 6) != 0) damaged("archives split over several disks are not read");
  // The record stores the size before the offset, while the struct has the offset first; hence 16
  // before 12.
  Directory d{in.u16(at + 10), in.u32(at + 16), in.u32(at + 12)};
  // The ZIP64 locator is 20 bytes long and sits directly before the end record. When it is
  // present, all three values are replaced, whether or not the short ones were saturated.
  if (at >= 20 && in.u32(at - 20) == kEnd64LocatorSignature) {
    const std::uint64_t end64 = in.u64(at - 20 + 8);
    if (in.u32(end64) != kEnd64Signature) damaged("ZIP64 end record missing");
    d.entries = in.u64(end64 + 32);
    d.size = in.u64(end64 + 40);
    d.offset = in.u64(end64 + 48);
  }
  // Once this holds, offset + size cannot overflow, which readZip relies on when it computes the
  // directory's end.
  if (!in.fits(d.offset, d.size)) damaged("the central directory lies outside the archive");
  return d;
}

struct CentralEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
};

// Fields saturated at 0xFFFFFFFF come from the ZIP64 extra field, in APPNOTE's order.
void applyZip64Extra(const Bytes& in, std::uint64_t at, std::uint64_t length, CentralEntry& e) {
  const std::uint64_t end = at + length;
  while (at + 4 <= end) {
    const std::uint16_t id = in.u16(at);
    const std::uint16_t size = in.u16(at + 2);
    std::uint64_t field = at + 4;
    if (field + size > end) damaged("an extra field runs past its record");
    if (id == 0x0001) {
      const std::uint64_t stop = field + size;
      for (std::uint64_t* value : {&e.size, &e.compressed, &e.localOffset}) {
        // A field that was not saturated takes no room in the extra data, so it must not advance
        // the read position. If only the local offset is saturated, it is in the first eight
        // bytes.
        if (*value != 0xFFFFFFFFu) continue;
        if (field + 8 > stop) damaged("ZIP64 extra field too short");
        *value = in.u64(field);
        field += 8;
      }
    }
    at += 4 + static_cast<std::uint64_t>(size);
  }
}

// Allocates the declared size up front, so the caller must have bounded it first; readZip does so
// with the total limit and the deflate ratio.
std::vector<std::uint8_t> inflateEntry(std::span<const std::uint8_t> data, std::uint64_t declared,
                                       const std::string& name) {
  // One spare byte shows a stream that holds more than it declares, without reading on.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(declared) + 1);
  z_stream z{};
  // Negative window bits select raw deflate, because ZIP entries carry no zlib header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  std::uint64_t fedIn = 0;
  std::uint64_t given = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // zlib counts the available bytes in a narrower type than the sizes here, so input and output
    // are handed over in pieces of at most 1 GiB.
    if (z.avail_in == 0 && fedIn < data.size()) {
      const std::uint64_t piece = std::min<std::uint64_t>(data.size() - fedIn, 1u << 30);
      z.next_in = const_cast<Bytef*>(data.data() + fedIn);
      z.avail_in = static_cast<uInt>(piece);
      fedIn += piece;
    }
    if (z.avail_out == 0 && given < out.size()) {
      const std::uint64_t piece = std::min<std::uint64_t>(out.size() - given, 1u << 30);
      z.next_out = out.data() + given;
      z.avail_out = static_cast<uInt>(piece);
      given += piece;
    }
    // Z_BUF_ERROR alone is not fatal, so a stall is recognised by both totals standing still. A
    // full output buffer cannot be the cause: it would hold declared + 1 bytes, and the check for
    // too much data comes first.
    const uLong before = z.total_out + z.total_in;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      inflateEnd(&z);
      damaged("corrupt deflate data in " + name);
    }
    if (z.total_out > declared) {
      inflateEnd(&z);
      damaged(name + " holds more data than it declares");
    }
    if (z.total_out + z.total_in == before) {  // the input ran out before the stream's end
      inflateEnd(&z);
      damaged(name + " ends before its data");
    }
  }
  const std::uint64_t produced = z.total_out;
  inflateEnd(&z);
  // Repeated after the loop because a stream can end in the very call that fills the spare byte,
  // and that exit skips the check inside.
  if (produced > declared) damaged(name + " holds more data than it declares");
  if (produced != declared) damaged(name + " holds " + std::to_string(produced) + " bytes, not " +
                                    std::to_string(declared));
  out.resize(static_cast<std::size_t>(declared));
  return out;
}

}  // namespace

std::map<std::string, std::vector<std::uint8_t>> readZip(std::span<const std::uint8_t> bytes, const ZipFilter& filter,
                                                         const ZipLimits& limits) {
  const Bytes in(bytes);
  const Directory dir = findDirectory(in);
  if (dir.entries > limits.maxEntries) {
    throw Failure("ZIP archive with more than " + std::to_string(limits.maxEntries) + " entries");
  }
  // Each central record takes at least 46 bytes: a count the directory cannot hold is damage.
  if (dir.entries > dir.size / 46) damaged("the entry count does not fit the central directory");

  // Covers refused entries too, so a duplicate name is an error even if the filter wants neither.
  std::set<std::string> names;
  std::vector<CentralEntry> wanted;
  std::uint64_t budget = 0;
  std::uint64_t at = dir.offset;
  const std::uint64_t end = dir.offset + dir.size;
  for (std::uint64_t i = 0; i < dir.entries; ++i) {
    if (at + 46 > end || in.u32(at) != kCentralSignature) damaged("central directory record " + std::to_string(i));
    CentralEntry e;
    e.flags = in.u16(at + 8);
    e.method = in.u16(at + 10);
    e.crc = in.u32(at + 16);
    e.compressed = in.u32(at + 20);
    e.size = in.u32(at + 24);
    const std::uint16_t nameLength = in.u16(at + 28);
    const std::uint16_t extraLength = in.u16(at + 30);
    const std::uint16_t commentLength = in.u16(at + 32);
    e.localOffset = in.u32(at + 42);
    // The three lengths are 16-bit and at lies within the archive, so this sum cannot wrap.
    const std::uint64_t recordEnd = at + 46 + nameLength + extraLength + commentLength;
    if (recordEnd > end) damaged("central directory record " + std::to_string(i) + " runs past the directory");
    const auto nameBytes = in.slice(at + 46, nameLength);
    e.name.assign(nameBytes.begin(), nameBytes.end());
    // Must come before the filter and the budget, which would otherwise see 0xFFFFFFFF instead of
    // the real size.
    applyZip64Extra(in, at + 46 + nameLength, extraLength, e);
    if (!names.insert(e.name).second) damaged("the entry name " + e.name + " occurs twice");
    at = recordEnd;
    // An empty filter selects nothing, though the directory is still validated.
    if (!filter || !filter(e.name, e.size)) continue;
    // budget never exceeds the limit, so the subtraction cannot wrap. With a limit of 10 and two
    // entries of 8 bytes, the first leaves 2 and the second is refused.
    if (e.size > limits.maxTotalBytes - budget) throw Failure("ZIP archive holds more data than allowed");
    budget += e.size;
    wanted.push_back(std::move(e));
  }

  std::map<std::string, std::vector<std::uint8_t>> out;
  for (CentralEntry& e : wanted) {
    // Encryption and method are judged only for wanted entries, so an archive may contain
    // unreadable ones that the filter skips.
    if (e.flags & 0x0001) throw Failure("encrypted ZIP entries are not supported: " + e.name);
    if (e.method != 0 && e.method != 8) throw Failure("unknown compression type " + std::to_string(e.method));
    if (!in.fits(e.localOffset, 30) || in.u32(e.localOffset) != kLocalSignature) damaged("local header of " + e.name);
    // The local header has its own name and extra lengths, and its extra field may differ in
    // length from the one in the directory.
    const std::uint64_t dataAt = e.localOffset + 30 + in.u16(e.localOffset + 26) + in.u16(e.localOffset + 28);
    if (!in.fits(dataAt, e.compressed)) damaged("the data of " + e.name + " runs past the end");
    const auto data = in.slice(dataAt, e.compressed);
    std::vector<std::uint8_t> content;
    if (e.method == 0) {
      if (e.compressed != e.size) damaged("stored entry " + e.name + " with two sizes");
      content.assign(data.begin(), data.end());
    } else {
      // Refuses before inflateEntry allocates: 100 compressed bytes may declare at most 100 * 1032
      // + 64 = 103,264.
      if (e.size > e.compressed * kMaxDeflateRatio + 64) damaged(e.name + " declares an impossible size");
      content = inflateEntry(data, e.size, e.name);
    }
    if (static_cast<std::uint32_t>(crc32_z(0, content.data(), content.size())) != e.crc) {
      damaged("CRC mismatch in " + e.name);
    }
    // The name is moved last because the error messages above still need it.
    out.emplace(std::move(e.name), std::move(content));
  }
  return out;
}

}  // namespace tsy
