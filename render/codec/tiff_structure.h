// The IFD walk shared by the TIFF reader and the baseline decoder: entries of untrusted
// directories, with every value read through a bounds check.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/codec/byte_io.h"

namespace tsy {

// One 12-byte directory entry; value holds the raw 4-byte field (inline data or an offset).
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint64_t fieldAt = 0;  // file offset of the 4-byte value field
};

// A directory's complete entries (those running past the end are dropped) and its next offset.
struct TiffDirectory {
  std::vector<TiffEntry> entries;
  std::uint32_t nextOffset = 0;

  const TiffEntry* find(std::uint16_t tag) const;
};

// Byte size of one value of a field type; 0 for types a classic TIFF does not define.
std::uint32_t tiffTypeSize(std::uint16_t type);

// Reads the directory at offset; the caller has checked that its entry count is readable.
TiffDirectory readTiffDirectory(const ByteReader& in, std::uint64_t offset);

// Value index of an unsigned integer or rational field (BYTE, SHORT, LONG; RATIONAL as a quotient),
// inline when all values fit 4 bytes; nothing when out of range or another type.
std::optional<double> tiffNumber(const ByteReader& in, const TiffEntry& entry, std::uint32_t index = 0);

// Bytes of a one-byte-per-value field (ASCII, BYTE, UNDEFINED); nothing when out of bounds.
std::optional<std::span<const std::uint8_t>> tiffBytes(const ByteReader& in, const TiffEntry& entry);

}  // namespace tsy
