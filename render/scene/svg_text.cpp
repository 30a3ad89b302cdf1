/*
 * Turns text and numbers into forms an XML document can hold, working on decoded characters rather
 * than bytes.
 */
#include "render/scene/svg_text.h"

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy {
namespace {

bool xmlAllows(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Moves pos past the character read, which is what ends the loop.
    char32_t c = decodeUtf8(text, pos);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (xmlAllows(c)) appendUtf8(out, c);
    }
  }
  return out;
}

// Scaling by 100 first makes whole-number rounding act on the second decimal.
std::string svgNumber(double x) { return numberText(roundHalfUp(x * 100) / 100); }


}  // namespace tsy
