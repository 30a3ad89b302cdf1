/*
 * Checks the whole text against a small decimal grammar before strtod converts it, because strtod
 * alone would also take forms such as "0x10" or "Infinity" and stop quietly at trailing text.
 */
#include "engine/text/number_parse.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "engine/text/utf16.h"

namespace tsy {

std::optional<double> parseNumberText(std::string_view text) {
  text = trimText(text);
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digits = [&] {
    const std::size_t start = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "7." and ".5" pass and "." fails.
  std::size_t mantissa = digits();
  if (i < n && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;

  // strtod reads the locale's decimal point; the text always uses '.'.
  std::string copy(text);
  const char point = *std::localeconv()->decimal_point;
  if (point != '.') {
    for (char& c : copy) {
      if (c == '.') c = point;
    }
  }
  // Overflow is not refused: "1e400" gives HUGE_VAL.
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace tsy
