// Bounds-checked integer reads from untrusted bytes (the writers' appends are in
// engine/base/byte_append.h). Every reader in the codec goes through these so that a short or
// lying file fails cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/failure.h"

namespace tsy {

// A view of untrusted bytes in one byte order; a read past the end throws Failure with the
// message given at construction.
class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, bool bigEndian, std::string truncatedMessage)
      : bytes_(bytes), bigEndian_(bigEndian), truncatedMessage_(std::move(truncatedMessage)) {}

  std::size_t size() const { return bytes_.size(); }
  bool bigEndian() const { return bigEndian_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // True when [offset, offset + length) lies inside the bytes; safe for any 64-bit values.
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  std::uint8_t u8(std::uint64_t offset) const {
    require(offset, 1);
    return bytes_[static_cast<std::size_t>(offset)];
  }
  std::uint16_t u16(std::uint64_t offset) const {
    require(offset, 2);
    const auto* p = bytes_.data() + offset;
    return bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
  }
  std::uint32_t u32(std::uint64_t offset) const {
    require(offset, 4);
    const auto* p = bytes_.data() + offset;
    return bigEndian_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                      : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
  }
  std::span<const std::uint8_t> slice(std::uint64_t offset, std::uint64_t length) const {
    require(offset, length);
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  void require(std::uint64_t offset, std::uint64_t length) const {
    if (!has(offset, length)) throw Failure(truncatedMessage_);
  }

  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
  std::string truncatedMessage_;
};

}  // namespace tsy
