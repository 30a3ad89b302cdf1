/*
 * Walks UTF-8 text by code point to count, cut, trim, convert or compare it in UTF-16 terms, where
 * code points from 0x10000 up take two units. decodeUtf8 is the shared step: it needs pos inside
 * the text and moves it forward by at least one byte, so the loops end even on malformed input.
 * cleanUserText works on bytes instead, and fromUtf16 goes the other way through appendUtf8.
 */
#include "engine/text/utf16.h"

namespace tsy {

char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len;
  char32_t cp;
  // The smallest code point this length may carry. It refuses overlong forms such as C0 AF, which
  // would decode to 0x2F.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + len > s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the next byte is tried afresh: E3 81 41 gives U+FFFD
      // twice, then 'A'.
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogates D800 to DFFF pass, which lets lone ones survive.
  if (cp < min || cp > 0x10FFFF) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    units += decodeUtf8(utf8, pos) >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string utf16Cut(std::string_view utf8, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // The step is tried on a copy of pos and taken only if it fits: with a limit of 2, "a"
    // followed by U+1F600 would need 3 units, so just "a" is kept.
    std::size_t next = pos;
    const std::size_t width = decodeUtf8(utf8, next) >= 0x10000 ? 2 : 1;
    if (units + width > maxUnits) break;
    units += width;
    pos = next;
  }
  return std::string(utf8.substr(0, pos));
}

std::string cleanUserText(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    // In UTF-8, bytes below 0x80 stand only for ASCII, so no longer sequence is broken.
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return out;
}

namespace {

bool isJsSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string_view trimText(std::string_view utf8) {
  std::size_t start = 0;
  while (start < utf8.size()) {
    std::size_t next = start;
    if (!isJsSpace(decodeUtf8(utf8, next))) break;
    start = next;
  }
  // Scans forward and remembers where the last non-space ended. Text of spaces alone gives an
  // empty view. The result points into the caller's text.
  std::size_t end = start;
  for (std::size_t pos = start; pos < utf8.size();) {
    if (!isJsSpace(decodeUtf8(utf8, pos))) end = pos;
  }
  return utf8.substr(start, end - start);
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, pos);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // Joins only a high unit directly followed by a low one; a lone surrogate goes on as itself.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, cp);
  }
  return out;
}

bool utf16Less(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code-point order; it differs from UTF-16 order only between
  // U+E000..U+FFFF and the supplementary planes, so compare code units after decoding.
  std::size_t i = 0;
  std::size_t j = 0;
  // Holds the low half of a pair until the next call; 0 can mean none, as low halves start at
  // 0xDC00.
  char16_t pendingA = 0;
  char16_t pendingB = 0;
  auto nextUnit = [](std::string_view s, std::size_t& pos, char16_t& pending) -> char16_t {
    if (pending != 0) {
      const char16_t u = pending;
      pending = 0;
      return u;
    }
    const char32_t cp = decodeUtf8(s, pos);
    if (cp >= 0x10000) {
      pending = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    }
    return static_cast<char16_t>(cp);
  };
  while (true) {
    const bool endA = i >= a.size() && pendingA == 0;
    const bool endB = j >= b.size() && pendingB == 0;
    // A proper prefix sorts first and equal texts give false, as a sort needs.
    if (endA || endB) return endA && !endB;
    const char16_t ua = nextUnit(a, i, pendingA);
    const char16_t ub = nextUnit(b, j, pendingB);
    // U+1F600 starts with D83D and so sorts before U+FF61, the reverse of byte order.
    if (ua != ub) return ua < ub;
  }
}

}  // namespace tsy
