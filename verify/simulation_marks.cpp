/*
 * Finds traces of simulated output in text and compares image fingerprints. The ASCII
 * case-insensitive search carries most of it: the mark tests walk through its hits one by one, and
 * valueStart uses it to find a header key for both value readers. Those two differ just in where
 * they let a value end. Fingerprints take a separate path: a strict form check comes first, then
 * lower-casing, then a bit distance. Nothing here keeps state, and absent or malformed input gives
 * false, npos or an empty result.
 */
#include "verify/simulation_marks.h"

#include <algorithm>

#include "engine/provenance/digests.h"
#include "verify/verify_report.h"

namespace tsy {

namespace {

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters pass through as they are, so
// Chinese text can be searched with the same functions.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The hyphen counts inside a code but not inside a word: AB-12_3 is read whole as a code, while
// "simulated-x" still holds the whole word "simulated".
bool isCodeChar(char c) { return isWordChar(c) || c == '-'; }

// Line breaks are not separators, so a value is not picked up from the line below its key.
bool isSeparator(char c) { return c == '=' || c == ':' || c == '\t' || c == ',' || c == ' '; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Where the value after one of the keys starts, or npos.
std::size_t valueStart(std::string_view text, std::span<const std::string_view> keys) {
  // Key order outranks text order: a later key is tried only when no hit of the earlier one is
  // followed by a separator.
  for (const std::string_view key : keys) {
    for (std::size_t at = findIgnoringCase(text, key); at != std::string_view::npos;
         at = findIgnoringCase(text, key, at + 1)) {
      // A hit with no separator right after it is part of a longer name and is passed over. With
      // the key "device_sn", "device_snX=1" fails here and the search resumes one character on.
      std::size_t p = at + key.size();
      const std::size_t separators = p;
      while (p < text.size() && isSeparator(text[p])) ++p;
      // Returns even when nothing but separators follows the key, so the start may equal
      // text.size() and the value come out empty.
      if (p > separators) return p;
    }
  }
  return std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // Testing from against the size first keeps the unsigned subtraction from wrapping. It also ends
  // the callers' at + 1 loops once they reach the end of the text.
  if (from >= text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(), needle.end(),
                              [](char x, char y) { return lower(x) == lower(y); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
  return findIgnoringCase(text, needle) != std::string_view::npos;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // The size test must run first: with a longer suffix the subtraction would wrap and substr would
  // throw.
  return text.size() >= suffix.size() && equalIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool statesDataOriginSimulated(std::string_view text) {
  constexpr std::string_view key = "data_origin";
  for (std::size_t at = findIgnoringCase(text, key); at != std::string_view::npos; at = findIgnoringCase(text, key, at + 1)) {
    std::size_t p = at + key.size();
    while (p < text.size() && text[p] == ' ') ++p;
    // A mention of the key without "=" does not end the search, since a later one may still state
    // the origin.
    if (p >= text.size() || text[p] != '=') continue;
    ++p;
    while (p < text.size() && text[p] == ' ') ++p;
    // Compares a prefix, not a whole word, so "data_origin = simulatedly" counts as well.
    if (startsWithIgnoringCase(text.substr(p), "simulated")) return true;
  }
  return false;
}

bool carriesSimulationMarks(std::string_view text) {
  // An exact byte search is enough, as Chinese characters have no case.
  if (text.find(kStatementFirstHalf) != std::string_view::npos) return true;
  if (statesDataOriginSimulated(text)) return true;
  constexpr std::string_view word = "simulated";
  for (std::size_t at = findIgnoringCase(text, word); at != std::string_view::npos; at = findIgnoringCase(text, word, at + 1)) {
    // The underscore is a word character, so SIMULATED_SN900731 is no mark, while "(simulated
    // data)" is. At either end of the text the missing neighbour counts as a boundary.
    const bool before = at > 0 && isWordChar(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool after = end < text.size() && isWordChar(text[end]);
    if (!before && !after) return true;
  }
  return false;
}

std::string headText(std::span<const std::uint8_t> bytes, std::size_t limit) {
  const std::size_t n = std::min(limit, bytes.size());
  // The cut may fall inside a multi-byte character, and cleanUtf8 replaces the broken rest. The
  // result can therefore be longer than limit: 3 bytes ending in E6 A8 become 7.
  return cleanUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

std::string codeAfterKey(std::string_view text, std::span<const std::string_view> keys) {
  const std::size_t start = valueStart(text, keys);
  if (start == std::string_view::npos) return {};
  std::size_t end = start;
  while (end < text.size() && isCodeChar(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

std::string valueAfterKey(std::string_view text, std::span<const std::string_view> keys) {
  const std::size_t start = valueStart(text, keys);
  if (start == std::string_view::npos) return {};
  // Spaces do not end the value, so "Instrument=Agilent 1260;x" gives "Agilent 1260". Leading
  // spaces were already skipped as separators.
  const std::size_t end = text.find_first_of(";\r\n,\t", start);
  std::string_view value = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

bool isImageFingerprint(std::string_view text) {
  return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) { return hexValue(c) >= 0; });
}

std::vector<std::string> knownImageFingerprints(std::span<const std::string> known) {
  std::vector<std::string> out;
  for (const std::string& entry : known) {
    // 20 is the prefix "img:" plus 16 digits. Testing the size first also makes substr(4) valid.
    if (entry.size() != 20 || entry.compare(0, 4, "img:") != 0) continue;
    std::string hex = entry.substr(4);
    if (!isImageFingerprint(hex)) continue;
    std::transform(hex.begin(), hex.end(), hex.begin(), lower);
    out.push_back(std::move(hex));
  }
  return out;
}

bool imageFingerprintsMatch(std::string_view a, std::string_view b) {
  if (!isImageFingerprint(a) || !isImageFingerprint(b)) return false;
  std::string la(a);
  std::string lb(b);
  std::transform(la.begin(), la.end(), la.begin(), lower);
  std::transform(lb.begin(), lb.end(), lb.begin(), lower);
  // The limit is 4 of 64 bits: ...0f against ...00 differs in 4 bits and matches, ...1f differs in
  // 5 and does not.
  return hashDistance(la, lb) <= 4;
}

}  // namespace tsy
