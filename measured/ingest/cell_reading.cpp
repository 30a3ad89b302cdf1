// Cells are read strictly: a number with anything beyond the accepted forms is invalid, so that
// a typing error shows up as an issue instead of a silently wrong value. Every cell of a sheet
// passes through here more than once per request, so the common paths allocate nothing.
#include "measured/ingest/cell_reading.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/text/number_parse.h"
#include "engine/text/utf16.h"

namespace tsy::measured {
namespace {

constexpr std::string_view kMinusSign = "\u2212";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitRun(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && isDigit(s[j])) ++j;
  return j - i;
}

std::size_t signLength(std::string_view s) { return !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0; }

// "1,234,567.5": one to three digits, then comma-separated groups of exactly three digits,
// then an optional decimal part. Writes the text without the commas to out.
bool removeThousands(std::string_view s, std::string& out) {
  std::size_t i = signLength(s);
  const std::size_t lead = digitRun(s, i);
  if (lead < 1 || lead > 3) return false;
  out.assign(s.substr(0, i + lead));
  i += lead;
  int groups = 0;
  while (i < s.size() && s[i] == ',') {
    if (digitRun(s, i + 1) != 3) return false;
    out.append(s.substr(i + 1, 3));
    i += 4;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = digitRun(s, i + 1);
    out.append(s.substr(i, 1 + frac));
    i += 1 + frac;
  }
  return i == s.size();
}

// Sign, digits with an optional point (or a leading point), optional exponent. Returns the
// digits after the point, or -1 when the text is not of that form.
int plainNumberDecimals(std::string_view s) {
  std::size_t i = signLength(s);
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

// A finite number in the plain form, or nothing.
std::optional<double> plainValue(std::string_view s) {
  const std::string_view digits = !s.empty() && s[0] == '+' ? s.substr(1) : s;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Overflow is not a number here; an underflow still reads as the tiny value it is.
    const std::optional<double> slow = parseNumberText(s);
    return slow && std::isfinite(*slow) ? slow : std::nullopt;
  }
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The number part of a cell (one trailing "%" and thousands separators allowed), or nothing.
std::optional<CellReading> readNumber(std::string_view text) {
  CellReading reading;
  reading.kind = CellKind::number;
  if (!text.empty() && text.back() == '%') {
    reading.percent = true;
    text.remove_suffix(1);
  }
  std::string plain;
  if (text.find(',') != text.npos) {
    if (!removeThousands(text, plain)) return std::nullopt;
    text = plain;
  }
  const int decimals = plainNumberDecimals(text);
  if (decimals < 0) return std::nullopt;
  const std::optional<double> value = plainValue(text);
  if (!value) return std::nullopt;
  reading.value = *value;
  reading.decimals = decimals;
  return reading;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lowerWord[i]) return false;
  }
  return true;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> lowerWords) {
  for (std::string_view w : lowerWords) {
    if (equalsIgnoringCase(text, w)) return true;
  }
  return false;
}

CellReading ofKind(CellKind kind) {
  CellReading reading;
  reading.kind = kind;
  return reading;
}

}  // namespace

CellReading readCell(std::string_view raw) {
  std::string_view text = trimText(raw);
  std::string withMinus;
  if (text.find(kMinusSign) != text.npos) {
    for (std::size_t at = text.find(kMinusSign); at != text.npos; at = text.find(kMinusSign)) {
      withMinus.append(text.substr(0, at)).push_back('-');
      text.remove_prefix(at + kMinusSign.size());
    }
    withMinus.append(text);
    text = withMinus;
  }
  // No missing or non-detect word has the form of a number, so numbers are tried first.
  if (const std::optional<CellReading> number = readNumber(text)) return *number;
  if (text.empty() || isOneOf(text, {"na", "n/a", "nan", "null", "none", "缺失", "无", ".", "-", "—", "–"})) {
    return ofKind(CellKind::missing);
  }
  if (isOneOf(text, {"nd", "n.d.", "bdl", "未检出", "低于检出限"})) return ofKind(CellKind::nondetect);
  if (text.front() == '<') {
    const std::string_view limit = trimText(text.substr(1));
    if (isOneOf(limit, {"lod", "loq"})) return ofKind(CellKind::nondetect);
    const std::optional<CellReading> number = readNumber(limit);
    if (!number) return ofKind(CellKind::invalid);
    CellReading reading = ofKind(CellKind::nondetect);
    if (number->value > 0) reading.lod = number->value;
    return reading;
  }
  return ofKind(CellKind::invalid);
}

}  // namespace tsy::measured
