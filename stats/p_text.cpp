// p-value text. Decimals come from fixedText on the exact binary value (ties away from zero,
// which for a positive p is upward).
#include "stats/p_text.h"

#include <cmath>
#include <cstdint>

#include "engine/text/number_text.h"

namespace tsy::stats {
namespace {

const char* const kDash = "—";

// p in scientific form with a two-decimal mantissa and an unpadded exponent: 1.24e-6. The
// mantissa is rounded half up from the shortest round-trip digits of p.
std::string scientific(double p) {
  const DecimalDigits d = shortestDigits(p);
  std::uint64_t digits = d.digits;
  int length = 0;
  for (std::uint64_t v = digits; v > 0; v /= 10) ++length;
  int exponent = d.exponent + length - 1;
  std::uint64_t mantissa;  // three significant digits
  if (length <= 3) {
    mantissa = digits;
    for (int i = length; i < 3; ++i) mantissa *= 10;
  } else {
    std::uint64_t unit = 1;
    for (int i = 3; i < length; ++i) unit *= 10;
    mantissa = digits / unit;
    if (digits % unit * 2 >= unit) ++mantissa;
    if (mantissa == 1000) {
      mantissa = 100;
      ++exponent;
    }
  }
  const std::string m = std::to_string(mantissa);
  return m.substr(0, 1) + "." + m.substr(1) + "e" + std::to_string(exponent);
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
