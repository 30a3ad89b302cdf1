/*
 * Decides whether a string can stand as a bare file name. Length and dot patterns are tested on
 * the raw bytes, then the name is decoded one code point at a time, and a single bad sequence or
 * refused character rejects it. The decoder advances the index only on success, so its caller must
 * stop at -1.
 */
#include "host/file_name.h"

#include <cstdint>

namespace tsy::host {

namespace {

// The next code point of valid UTF-8 (no overlong forms, no surrogates), or -1.
std::int32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  int extra = 0;
  std::int32_t cp = 0;
  std::int32_t minimum = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return -1;
  }
  // Catches a sequence cut off by the end: with two bytes left, a three-byte lead gives i + 2 ==
  // size.
  if (i + static_cast<std::size_t>(extra) >= s.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const std::uint8_t b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3F);
  }
  // The bytes C0 AF decode to 0x2F, under the two-byte minimum of 0x80, so an overlong slash fails
  // here.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += 1 + static_cast<std::size_t>(extra);
  return cp;
}

bool isRefusedCodePoint(std::int32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;   // C0, DEL, C1
  if (cp == 0x2028 || cp == 0x2029) return true;               // line and paragraph separators
  if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return true;  // bidi overrides
  if (cp == 0x200E || cp == 0x200F || cp == 0x061C || cp == 0xFEFF) return true;      // direction marks, BOM
  return cp == '/' || cp == '\\';
}

}  // namespace

bool isSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size();) {
    const std::int32_t cp = nextCodePoint(name, i);
    if (cp < 0 || isRefusedCodePoint(cp)) return false;
  }
  return true;
}

}  // namespace tsy::host
