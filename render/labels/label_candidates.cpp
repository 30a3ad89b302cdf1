/*
 * Decides by character scans and whole-text patterns whether a figure text is a name or a value,
 * symbol or mark. isLabelCandidate runs the cheap rejections first and the regexes last;
 * isProvenanceText is also usable on its own. startsWithLabel is a separate byte-wise prefix test.
 * The only shared state is the set of regexes, each built on first use.
 */
#include "render/labels/label_candidates.h"

#include <regex>
#include <string>

#include "engine/text/utf16.h"
#include "render/labels/wide_text.h"

namespace tsy {

namespace {

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isCjk(char32_t c) { return c >= 0x3400 && c <= 0x9FFF; }
// Latin letters without accents, the Greek block and ideographs count. The micro sign U+00B5 lies
// outside these ranges, so it does not make a text a label.
bool isLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x370 && c <= 0x3FF) || isCjk(c);
}

// Only text is folded, so the needle must be given in upper case; a lower-case letter in it would
// never match.
bool containsIgnoringCase(std::string_view text, std::string_view upperNeedle) {
  if (text.size() < upperNeedle.size()) return false;
  for (std::size_t i = 0; i + upperNeedle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < upperNeedle.size() && asciiUpper(text[i + k]) == upperNeedle[k]) ++k;
    if (k == upperNeedle.size()) return true;
  }
  return false;
}

bool containsSerial(std::string_view text) {
  for (std::size_t i = 0; i + 2 <= text.size(); ++i) {
    if (asciiUpper(text[i]) != 'S' || asciiUpper(text[i + 1]) != 'N') continue;
    std::size_t digits = 0;
    while (i + 2 + digits < text.size() && text[i + 2 + digits] >= '0' && text[i + 2 + digits] <= '9') ++digits;
    // "sn12345" has five digits and counts, "SN1234" does not. After a short run the search goes
    // on from the next character.
    if (digits >= 5) return true;
  }
  return false;
}

constexpr auto kFlags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;

// Asterisks, ns, n.s. or a run of + - − • · #.
const std::wregex& symbolOnly() {
  static const std::wregex re(L"^(?:\\*+|ns|n\\.s\\.|[+\u2212\u2022\u00B7#-]+)$", kFlags);
  return re;
}

// Optional sign or comparison, digits with inner separators, an exponent, a trailing %.
const std::wregex& plainNumber() {
  static const std::wregex re(
      L"^[+\u2212\u00B1<>\u2264\u2265\u2248~-]?\\s*[0-9]+(?:[.,:/\u2013-][0-9]+)*"
      L"(?:\\s*[eE\u00D7xX]\\s*[+\u2212-]?[0-9]+[\u2070\u00B9\u00B2\u00B3\u2074-\u2079\u207A\u207B]*)?%?$",
      kFlags);
  return re;
}

// A number followed by a measurement unit.
const std::wregex& numberWithUnit() {
  // The micro sign and the Greek mu look alike but are different characters, so both are listed
  // where a unit uses them. The whole text must match: "10 min" does, "Day 3" does not.
  static const std::wregex re(
      L"^[+\u2212-]?[0-9]+(?:[.,][0-9]+)?\\s*"
      L"(?:mm|cm|[\u00B5\u03BCu]m|nm|ms|s|min|h|hr|d|wk|mo|yr|kDa|bp|kb|Da|Hz|kHz|mV|pA|nA|"
      L"[\u00B5\u03BCu]M|nM|mM|M|mg/kg|[\u00B5\u03BCu]g/mL|ng/mL|pg/mL|IU/mL|CFU/mL|PFU/mL|SFU|kcal/mol|"
      L"dB|\u00B0C|K|g|mg|[\u00B5\u03BC]g|L|mL|[\u00B5\u03BC]L|dpi|px|%|fold|folds|\u00D7|x)$",
      kFlags);
  return re;
}

bool isComparison(char32_t c) {
  return c == U'=' || c == 0x2248 || c == 0xB1 || c == U'<' || c == U'>' || c == 0x2264 || c == 0x2265;
}

// Digit-point-digit in a row, a comparison sign before a digit, a digit before = ≈ ±,
// or # before a digit: the text carries a value, not a name.
bool carriesValue(const std::wstring& w) {
  // Both flags hold for the rest of the text, so sign and digit need not touch: in "P = 0.03" the
  // = is remembered until the 0. "Mean ± SD" has no digit and passes.
  bool seenComparison = false;
  bool seenDigit = false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char32_t c = static_cast<char32_t>(w[i]);
    if (isDigit(c)) {
      if (seenComparison) return true;
      if (i >= 2 && w[i - 1] == L'.' && isDigit(static_cast<char32_t>(w[i - 2]))) return true;
      if (i >= 1 && w[i - 1] == L'#') return true;
      seenDigit = true;
    }
    if (isComparison(c)) {
      if (seenDigit && (c == U'=' || c == 0x2248 || c == 0xB1)) return true;
      seenComparison = true;
    }
  }
  return false;
}

}  // namespace

bool isProvenanceText(std::string_view text) {
  return text.find("模拟数据") != std::string_view::npos || text.find("非实验结果") != std::string_view::npos ||
         containsIgnoringCase(text, "SIMULATED") || containsSerial(text);
}

bool isLabelCandidate(std::string_view text, Language lang) {
  const std::string_view trimmed = trimText(text);
  // The limit applies after trimming and counts UTF-16 units, not bytes, so a Chinese text is not
  // cut off earlier for its longer encoding.
  if (trimmed.empty() || utf16Length(trimmed) > 72) return false;
  const std::wstring w = toWide(trimmed);
  bool letter = false;
  bool cjk = false;
  for (wchar_t c : w) {
    letter = letter || isLetter(static_cast<char32_t>(c));
    cjk = cjk || isCjk(static_cast<char32_t>(c));
  }
  if (!letter) return false;
  if (lang == Language::En && cjk) return false;
  if (isProvenanceText(trimmed)) return false;
  if (carriesValue(w)) return false;
  // A letter is certain by now, so these patterns matter for values written with letters, such as
  // "ns", "3x10" or "50 nm"; "123" has already been turned away.
  return !std::regex_match(w, symbolOnly()) && !std::regex_match(w, plainNumber()) &&
         !std::regex_match(w, numberWithUnit());
}

bool startsWithLabel(std::string_view text, std::string_view head) {
  static constexpr std::string_view kSeparators[] = {"，", ", ", " · ", " (", "（", ": ", "："};
  // An equal text gives false, since no separator follows; callers that want exact matches too
  // must test for them separately.
  if (text.size() <= head.size() || text.substr(0, head.size()) != head) return false;
  const std::string_view rest = text.substr(head.size());
  for (std::string_view sep : kSeparators) {
    // substr shortens its result when rest is shorter than the separator, so a short rest compares
    // unequal instead of failing.
    if (rest.substr(0, sep.size()) == sep) return true;
  }
  return false;
}

}  // namespace tsy
