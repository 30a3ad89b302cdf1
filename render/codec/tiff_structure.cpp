/*
 * Turns raw directory bytes into entries and fetches their values on demand. readTiffDirectory
 * records only where each value field lies; tiffNumber and tiffBytes later decide whether that
 * field holds the data or an offset to it, and check the range before reading. Unusable values
 * come back as nothing, and the caller chooses whether that is an error.
 */
#include "render/codec/tiff_structure.h"

namespace tsy {

const TiffEntry* TiffDirectory::find(std::uint16_t tag) const {
  // The first entry wins when a tag is repeated. The pointer refers into entries and lasts only
  // while that vector is unchanged.
  for (const TiffEntry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

std::uint32_t tiffTypeSize(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

TiffDirectory readTiffDirectory(const ByteReader& in, std::uint64_t offset) {
  TiffDirectory dir;
  const std::uint16_t count = in.u16(offset);
  const std::uint64_t first = offset + 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = first + std::uint64_t{i} * 12;
    if (!in.has(at, 12)) break;
    dir.entries.push_back({in.u16(at), in.u16(at + 2), in.u32(at + 4), at + 8});
  }
  // Placed by the declared count, not by the entries kept: 3 entries at offset 8 put it at 10 + 36
  // = 46. A truncated directory therefore gets 0, the end of the chain.
  const std::uint64_t nextAt = first + std::uint64_t{count} * 12;
  dir.nextOffset = in.has(nextAt, 4) ? in.u32(nextAt) : 0;
  return dir;
}

namespace {

// File offset of value index, or nothing when it lies outside the file.
std::optional<std::uint64_t> valueOffset(const ByteReader& in, const TiffEntry& e, std::uint32_t index) {
  const std::uint64_t size = tiffTypeSize(e.type);
  if (size == 0 || index >= e.count) return std::nullopt;
  // Two SHORTs take 4 bytes and sit in the field itself; three take 6, so the field holds their
  // offset. The 64-bit product cannot overflow.
  const std::uint64_t total = size * e.count;
  const std::uint64_t base = total <= 4 ? e.fieldAt : in.u32(e.fieldAt);
  const std::uint64_t at = base + size * index;
  if (!in.has(at, size)) return std::nullopt;
  return at;
}

}  // namespace

std::optional<double> tiffNumber(const ByteReader& in, const TiffEntry& e, std::uint32_t index) {
  const auto at = valueOffset(in, e, index);
  if (!at) return std::nullopt;
  switch (e.type) {
    case 1: return in.u8(*at);
    case 3: return in.u16(*at);
    case 4: return in.u32(*at);
    case 5: {
      const std::uint32_t denominator = in.u32(*at + 4);
      if (denominator == 0) return std::nullopt;
      return static_cast<double>(in.u32(*at)) / denominator;
    }
    default: return std::nullopt;
  }
}

std::optional<std::span<const std::uint8_t>> tiffBytes(const ByteReader& in, const TiffEntry& e) {
  if (tiffTypeSize(e.type) != 1) return std::nullopt;
  const std::uint64_t base = e.count <= 4 ? e.fieldAt : in.u32(e.fieldAt);
  // The whole run must lie in the file, whereas tiffNumber checks only the one value asked for.
  if (!in.has(base, e.count)) return std::nullopt;
  return in.slice(base, e.count);
}

}  // namespace tsy
