/*
 * Turns typed text into a seed code in its one accepted form, or nothing, and builds new codes.
 * normalizeSeedCode trims and upper-cases before it calls matchesPattern, which therefore tests
 * for capitals alone. newSeedCode inserts the year as given and does not run the pattern, so the
 * caller must pass a fitting prefix and year.
 */
#include "engine/random/seed_code.h"

#include "engine/text/utf16.h"

namespace tsy {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

bool matchesPattern(std::string_view s) {
  const std::size_t dash1 = s.find('-');
  // A dash at index 0 means an empty prefix; ruling it out here also makes s[0] valid below.
  if (dash1 == std::string_view::npos || dash1 < 1 || dash1 > 6) return false;
  if (!isUpper(s[0])) return false;
  for (std::size_t i = 1; i < dash1; ++i) {
    if (!isUpper(s[i]) && !isDigit(s[i])) return false;
  }
  const std::string_view rest = s.substr(dash1 + 1);
  // The size test must come first, as it keeps rest[4] in range.
  if (rest.size() < 6 || rest[4] != '-') return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!isDigit(rest[i])) return false;
  }
  const std::string_view hex = rest.substr(5);
  if (hex.size() < 4 || hex.size() > 8) return false;
  for (char c : hex) {
    if (!isUpperHex(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> normalizeSeedCode(std::string_view text) {
  std::string code(trimText(text));
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!matchesPattern(code)) return std::nullopt;
  return code;
}

std::string newSeedCode(std::string_view prefix, int year, std::uint16_t randomBits) {
  std::string code(prefix);
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  code += '-';
  code += std::to_string(year);
  code += '-';
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Takes the high digit first and keeps leading zeros: 167 is 0x00A7 and gives 0, 0, A, 7.
  for (int shift = 12; shift >= 0; shift -= 4) code += kHex[(randomBits >> shift) & 0xF];
  return code;
}

}  // namespace tsy
