#include "measured/reading/number_cell.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/text/number_parse.h"
#include "engine/text/utf16.h"

namespace tsy::measured {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "1,234" or "12,345,678.9": one to three digits, then groups of three after each comma.
bool hasThousandsGroups(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i == 0 || i > 3 || i == s.size() || s[i] != ',') return false;
  while (i < s.size() && s[i] == ',') {
    for (int k = 1; k <= 3; ++k) {
      if (i + k >= s.size() || !isDigit(s[i + k])) return false;
    }
    i += 4;
  }
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  for (++i; i < s.size(); ++i) {
    if (!isDigit(s[i])) return false;
  }
  return true;
}

// Sign, mantissa with at least one digit, optional exponent: the whole text or nothing.
bool isDecimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> parseNumberCell(std::string_view cell) {
  static constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
  const std::string_view trimmed = trimText(cell);
  std::string text;
  // Only the minus sign needs rewriting; most cells are copied as they are.
  if (trimmed.find(kMinusSign) == std::string_view::npos) {
    text.assign(trimmed);
  } else {
    for (std::size_t i = 0; i < trimmed.size();) {
      if (trimmed.substr(i, kMinusSign.size()) == kMinusSign) {
        text += '-';
        i += kMinusSign.size();
      } else {
        text += trimmed[i++];
      }
    }
  }
  if (!text.empty() && text.back() == '%') text.pop_back();
  const std::size_t signWidth = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (hasThousandsGroups(std::string_view(text).substr(signWidth))) std::erase(text, ',');
  if (!isDecimal(text)) return std::nullopt;

  // from_chars takes no "+" and reports overflow and underflow alike; the slow reader settles those.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) return value;
  const std::optional<double> read = parseNumberText(text);
  if (!read || !std::isfinite(*read)) return std::nullopt;
  return read;
}

}  // namespace tsy::measured
