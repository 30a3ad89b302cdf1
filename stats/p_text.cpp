// p-value text. Decimals come from fixedText on the exact binary value (ties away from zero,
// which for a positive p is upward).
#include "stats/p_text.h"

#include <cmath>

#include "engine/text/number_text.h"

namespace tsy::stats {
namespace {

const char* const kDash = "—";

// Three significant digits, rounded half up on the first dropped digit, as "d.dd" + "e" + exponent.
// digits holds the significant digits (first one non-zero); exponent is that first digit's power.
std::string roundedScientific(const std::string& digits, int exponent) {
  std::string kept = digits.substr(0, 3);
  kept.append(3 - kept.size(), '0');
  if (digits.size() > 3 && digits[3] >= '5') {
    int i = 2;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
    if (i < 0) {
      kept = "100";
      ++exponent;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  return kept.substr(0, 1) + "." + kept.substr(1) + "e" + std::to_string(exponent);
}

// p < 0.001 in scientific form with a two-decimal mantissa and an unpadded exponent: 1.24e-6.
// Down to 1e-90 the digits are the exact binary value's (fixedText with 100 decimals keeps at
// least ten digits beyond the rounding place); below that, the shortest round-trip digits.
std::string scientific(double p) {
  if (p >= 1e-90) {
    const std::string fixed = fixedText(p, 100);  // "0.000…"
    const std::size_t first = fixed.find_first_not_of('0', 2);
    return roundedScientific(fixed.substr(first), -static_cast<int>(first - 1));
  }
  const DecimalDigits d = shortestDigits(p);
  const std::string digits = std::to_string(d.digits);
  return roundedScientific(digits, d.exponent + static_cast<int>(digits.size()) - 1);
}

}  // namespace

std::string formatP(double p) {
  if (std::isnan(p) || p < 0) return kDash;
  if (p < 0.0001) return "< 0.0001";
  if (p >= 0.9995) return "> 0.999";
  return fixedText(p, p < 0.001 ? 4 : 3);
}

std::string formatPStyled(double p, std::string_view pFormat) {
  if (std::isnan(p) || p < 0 || std::isinf(p)) return kDash;
  if (pFormat == "journal") {
    if (p < 0.001) return "< 0.001";
    if (p >= 0.99) return "> 0.99";
    return fixedText(p, p < 0.01 ? 3 : 2);
  }
  if (pFormat == "sci") {
    if (p == 0) return "< 1.00e-300";
    if (p < 0.001) return scientific(p);
    if (p >= 0.99995) return "1.0000";
    return fixedText(p, 4);
  }
  return formatP(p);
}

std::string significanceStars(double p) {
  if (std::isnan(p) || p < 0) return "";
  if (p < 0.0001) return "****";
  if (p < 0.001) return "***";
  if (p < 0.01) return "**";
  if (p < 0.05) return "*";
  return "ns";
}

std::string comparisonLabel(double p, std::string_view pLabel) {
  if (pLabel != "value") return significanceStars(p);
  const std::string text = formatP(p);
  if (text.starts_with("<") || text.starts_with(">")) return "P " + text;
  return "P = " + text;
}

}  // namespace tsy::stats
