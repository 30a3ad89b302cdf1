/*
 * Finds format, bit depth, channel count and dpi by walking PNG chunks or JPEG segments without
 * decoding pixels. The signature picks the walker, and both read through one big-endian
 * ByteReader. That reader throws on a short read, so each walker asks has() first or relies on the
 * minimum size tested by the caller; this is what keeps inspection from failing.
 */
#include "render/codec/image_header.h"

#include <cstring>

#include "engine/text/number_text.h"
#include "render/codec/byte_io.h"

namespace tsy {

namespace {

ImageHeader inspectPng(const ByteReader& in) {
  ImageHeader h;
  h.format = "png";
  // Offsets 24 and 25 are the depth and colour type in IHDR; the caller's 29-byte minimum covers
  // both reads.
  h.bitDepth = in.u8(24);
  switch (in.u8(25)) {
    case 0: h.channels = 1; break;
    case 2: h.channels = 3; break;
    case 4: h.channels = 2; break;
    case 6: h.channels = 4; break;
    default: h.channels = 3;
  }
  // Starts after the 8-byte signature. Each step is at least 12 bytes (length, type and checksum),
  // so the loop ends even on zero lengths, and 64-bit offsets keep a huge length from wrapping.
  for (std::uint64_t at = 8; in.has(at, 8);) {
    const std::uint32_t length = in.u32(at);
    const auto type = in.slice(at + 4, 4);
    if (std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0) break;
    if (std::memcmp(type.data(), "pHYs", 4) == 0 && length >= 9 && in.has(at + 8, 9) && in.u8(at + 16) == 1) {
      const std::uint32_t density = in.u32(at + 8);
      // Unit 1 means pixels per metre, and an inch is 0.0254 m: 11811 x 0.0254 = 299.9994 gives
      // 300. Only the horizontal density is used.
      if (density > 0) h.dpi = static_cast<std::uint32_t>(roundHalfUp(density * 0.0254));
    }
    at += 12 + std::uint64_t{length};
  }
  return h;
}

ImageHeader inspectJpeg(const ByteReader& in) {
  ImageHeader h;
  h.format = "jpeg";
  std::uint64_t at = 2;
  while (in.has(at, 2)) {
    if (in.u8(at) != 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = in.u8(at + 1);
    // Stops at the end of the image or the start of scan data, where bytes no longer form a chain
    // of segments.
    if (marker == 0xD9 || marker == 0xDA) break;
    // Fill bytes and the markers that carry no length.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    if (!in.has(at + 2, 2)) break;
    const std::uint16_t length = in.u16(at + 2);
    if (marker == 0xE0 && length >= 16 && in.has(at + 4, 10) && std::memcmp(in.slice(at + 4, 5).data(), "JFIF\0", 5) == 0) {
      const std::uint8_t unit = in.u8(at + 11);
      const std::uint16_t density = in.u16(at + 12);
      if (density > 0 && unit == 1) h.dpi = density;
      if (density > 0 && unit == 2) h.dpi = static_cast<std::uint32_t>(roundHalfUp(density * 2.54));
    }
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && in.has(at + 4, 6)) {
      h.bitDepth = in.u8(at + 4);
      h.channels = in.u8(at + 9);
      return h;
    }
    // The length counts its own two bytes, so a smaller value is taken as 2 and the scan still
    // moves past the length field.
    at += 2 + std::uint64_t{length < 2 ? 2u : length};
  }
  // No frame header was found; a dpi already read from JFIF is kept beside these defaults.
  h.bitDepth = 8;
  h.channels = 3;
  return h;
}

}  // namespace

ImageHeader inspectImageHeader(std::span<const std::uint8_t> bytes) {
  const ByteReader in(bytes, true, "");
  if (bytes.size() >= 29 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    return inspectPng(in);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return inspectJpeg(in);
  return {};
}

}  // namespace tsy
