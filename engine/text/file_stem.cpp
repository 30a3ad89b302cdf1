/*
 * Turns free text into a file name stem by decoding one code point at a time and merging each run
 * of refused characters into one underscore, so "C:\a b" gives "C_a_b".
 */
#include "engine/text/file_stem.h"

#include "engine/text/utf16.h"

namespace tsy {

std::string fileStem(std::string_view text, std::size_t maxUnits, std::string_view fallback) {
  std::string cleaned;
  bool inRun = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8(text, pos);
    const bool replaced = cp == U' ' || cp == U'\t' || cp == U'\n' || cp == U'\r' || cp == U'\v' || cp == U'\f' ||
                          cp == U'\u3000' || cp == U'\u00A0' || cp == U'\\' || cp == U'/' || cp == U':' ||
                          cp == U'*' || cp == U'?' || cp == U'"' || cp == U'<' || cp == U'>' || cp == U'|';
    if (replaced) {
      if (!inRun) cleaned += '_';
      inRun = true;
    } else {
      // Copies the source bytes, so malformed UTF-8 stays as it was.
      cleaned.append(text, start, pos - start);
      inRun = false;
    }
  }
  // Cut on code-point boundaries: a surrogate pair is never split.
  cleaned = utf16Cut(cleaned, maxUnits);
  // The fallback is neither cleaned nor cut.
  return cleaned.empty() ? std::string(fallback) : cleaned;
}

}  // namespace tsy
