// Cells are read strictly: a number with anything beyond the accepted forms is invalid, so that
// a typing error shows up as an issue instead of a silently wrong value.
#include "measured/ingest/cell_reading.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/text/number_parse.h"
#include "engine/text/utf16.h"
#include "measured/ingest/sheet_profile.h"

namespace tsy::measured {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitRun(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && isDigit(s[j])) ++j;
  return j - i;
}

// "1,234,567.5": one to three digits, then comma-separated groups of exactly three digits,
// then an optional decimal part. Returns the text without the commas, or nothing.
std::optional<std::string> withoutThousands(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  const std::size_t lead = digitRun(s, i);
  if (lead < 1 || lead > 3) return std::nullopt;
  std::string out(s.substr(0, i + lead));
  i += lead;
  int groups = 0;
  while (i < s.size() && s[i] == ',') {
    if (digitRun(s, i + 1) != 3) return std::nullopt;
    out.append(s.substr(i + 1, 3));
    i += 4;
    ++groups;
  }
  if (groups == 0) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = digitRun(s, i + 1);
    out.append(s.substr(i, 1 + frac));
    i += 1 + frac;
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

// Sign, digits with an optional point (or a leading point), optional exponent. Returns the
// digits after the point, or -1 when the text is not of that form.
int plainNumberDecimals(std::string_view s) {
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  const std::size_t whole = digitRun(s, i);
  i += whole;
  std::size_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    frac = digitRun(s, i + 1);
    i += 1 + frac;
  }
  if (whole + frac == 0) return -1;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent = digitRun(s, i);
    if (exponent == 0) return -1;
    i += exponent;
  }
  return i == s.size() ? static_cast<int>(frac) : -1;
}

// The number part of a cell (percent sign and thousands separators allowed), or nothing.
std::optional<CellReading> readNumber(std::string_view text) {
  CellReading reading;
  reading.kind = CellKind::number;
  if (!text.empty() && text.back() == '%') {
    reading.percent = true;
    text.remove_suffix(1);
  }
  std::string plain(text);
  if (auto stripped = withoutThousands(text)) plain = *stripped;
  const int decimals = plainNumberDecimals(plain);
  if (decimals < 0) return std::nullopt;
  const std::optional<double> value = parseNumberText(plain);
  if (!value) return std::nullopt;
  reading.value = *value;
  reading.decimals = decimals;
  return reading;
}

std::string withAsciiMinus(std::string_view text) {
  static constexpr std::string_view kMinus = "\u2212";
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = text.find(kMinus); at != text.npos; at = text.find(kMinus)) {
    out.append(text.substr(0, at)).push_back('-');
    text.remove_prefix(at + kMinus.size());
  }
  return out.append(text);
}

bool isOneOf(std::string_view lowered, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (lowered == w) return true;
  }
  return false;
}

}  // namespace

CellReading readCell(std::string_view raw) {
  const std::string text = withAsciiMinus(trimText(raw));
  const std::string lowered = asciiLower(text);
  CellReading reading;  // missing
  if (lowered.empty() ||
      isOneOf(lowered, {"na", "n/a", "nan", "null", "none", "缺失", "无", ".", "-", "—", "–"})) {
    return reading;
  }
  if (isOneOf(lowered, {"nd", "n.d.", "bdl", "未检出", "低于检出限"})) {
    reading.kind = CellKind::nondetect;
    return reading;
  }
  if (lowered.front() == '<') {
    const std::string_view limit = trimText(std::string_view(lowered).substr(1));
    if (limit == "lod" || limit == "loq") {
      reading.kind = CellKind::nondetect;
      return reading;
    }
    const std::optional<CellReading> number = readNumber(limit);
    if (!number || !std::isfinite(number->value)) {
      reading.kind = CellKind::invalid;
      return reading;
    }
    reading.kind = CellKind::nondetect;
    if (number->value > 0) reading.lod = number->value;
    return reading;
  }
  const std::optional<CellReading> number = readNumber(text);
  if (!number || !std::isfinite(number->value)) {
    reading.kind = CellKind::invalid;
    return reading;
  }
  return *number;
}

}  // namespace tsy::measured
