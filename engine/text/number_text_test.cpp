/*
 * Checks number printing in two ways: tables of hand-picked values with their expected results,
 * and sweeps that compare shortestDigits and fixedText with the standard library's to_chars. The
 * digit comparisons put both sides in one form, digits and a power of ten without trailing zeros,
 * so layout plays no part there. The random sweeps use fixed seeds and repeat the same values in
 * each run.
 */
#include "engine/text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace tsy {
namespace {

TEST(NumberText, LaysOutLikeEcmaScript) {
  struct Case {
    double x;
    const char* text;
  };
  // The pairs around the layout limits matter most: 123456789012345680000 against 1e21, and 1e-6
  // against 1e-7. The literal 9007199254740993.0 is 2^53 + 1, which no double holds, so it is
  // already 2^53 before printing.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100000, "100000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {9007199254740993.0, "9007199254740992"},
      {0.000123, "0.000123"},
      {3.14159, "3.14159"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.x), c.text) << c.text;
}

// libstdc++'s to_chars gives the shortest round-trip digits; ours must pick the same digits.
std::string referenceDigits(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  const auto e = s.find('e');
  std::string mantissa = s.substr(0, e);
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  // With the point removed the mantissa is an integer, so the exponent drops by its digit count
  // less one: "1.25e-07" becomes "125" and -7 - 3 + 1 = -9.
  return mantissa + "e" + std::to_string(std::stoi(s.substr(e + 1)) - static_cast<int>(mantissa.size()) + 1);
}

std::string ourDigits(double x) {
  DecimalDigits d = shortestDigits(x);
  // shortestDigits may keep trailing zeros, as with 0.3, which it returns as 3000000000000000 and
  // -16.
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  return std::to_string(d.digits) + "e" + std::to_string(d.exponent);
}

TEST(NumberText, ShortestDigitsMatchReferenceOnRandomBitPatterns) {
  std::mt19937_64 bits(20261215);
  for (int i = 0; i < 2000000; ++i) {
    const double x = std::fabs(std::bit_cast<double>(bits()));
    // Random bits also form NaNs, infinities and zeros, which shortestDigits does not take.
    if (!std::isfinite(x) || x == 0) continue;
    ASSERT_EQ(ourDigits(x), referenceDigits(x)) << std::hexfloat << x;
  }
}

TEST(NumberText, ShortestDigitsMatchReferenceAtBoundaries) {
  // Powers of two (the closer lower boundary), subnormals, integers and decimal-looking values.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    // Below the smallest subnormal nextafter gives 0, which the condition inside skips.
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)}) {
      if (std::isfinite(x) && x > 0) {
        ASSERT_EQ(ourDigits(x), referenceDigits(x)) << std::hexfloat << x;
      }
    }
  }
  for (std::uint64_t m = 1; m < 5000; ++m) {
    // With the exponent bits all zero, the pattern m is the value m * 2^-1074.
    const double subnormal = std::bit_cast<double>(m);
    ASSERT_EQ(ourDigits(subnormal), referenceDigits(subnormal)) << m;
    const double decimal = static_cast<double>(m) / 1000.0;
    ASSERT_EQ(ourDigits(decimal), referenceDigits(decimal)) << decimal;
  }
}

TEST(FixedText, RoundsTheExactBinaryValueWithTiesAwayFromZero) {
  struct Case {
    double x;
    int digits;
    const char* text;
  };
  // The table reaches each branch of scaledIntegerText: small cases use the 128-bit product, 20
  // and 30 digits or 5e-324 shift a WideInt right, and 1e20 shifts one left.
  const Case cases[] = {
      {0.125, 2, "0.13"},    // exact tie: away from zero (printf gives 0.12)
      {-0.125, 2, "-0.13"},
      {2.675, 2, "2.67"},    // 2.67499999... in binary
      {1.005, 2, "1.00"},    // 1.00499999...
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {-0.001, 2, "-0.00"},  // keeps the sign of a negative value rounding to zero
      {-0.0, 2, "0.00"},
      {0.0, 0, "0"},
      {1.0, 3, "1.000"},
      {123.456, 1, "123.5"},
      {0.000001, 6, "0.000001"},
      {0.0000005, 6, "0.000000"},  // 4.99999999999999977e-7 in binary: below the tie
      {5e-324, 2, "0.00"},
      {1e20, 2, "100000000000000000000.00"},
      {1e21, 2, "1e+21"},
      {0.1, 20, "0.10000000000000000555"},
      {0.1, 30, "0.100000000000000005551115123126"},
      {9007199254740993.0, 1, "9007199254740992.0"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
      {-std::numeric_limits<double>::infinity(), 2, "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixedText(c.x, c.digits), c.text) << c.text;
}

TEST(FixedText, AgreesWithCorrectlyRoundedPrintingAwayFromTies) {
  // Away from exact ties, round-to-nearest-even and ties-away agree; to_chars is exact.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  for (int i = 0; i < 200000; ++i) {
    const double x = value(gen);
    // Values under 1e6 with at most 11 digits exercise the 128-bit branch of scaledIntegerText in
    // practice.
    const int digits = static_cast<int>(gen() % 12);
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
    std::string expected(buf, r.ptr);
    // to_chars prints -0.00 only for negative inputs, the same rule as ours.
    ASSERT_EQ(fixedText(x, digits), expected) << std::hexfloat << x << " " << digits;
  }
}

TEST(RoundHalfUp, TiesGoTowardPositiveInfinity) {
  struct Case {
    double x;
    double rounded;
  };
  // 4503599627370497 is 2^52 + 1 and must come back unchanged; adding 0.5 to it would round up to
  // the next even integer.
  const Case cases[] = {{0.5, 1},   {-0.5, 0},  {1.5, 2},   {-1.5, -1}, {2.4999, 2},
                        {0.49999999999999994, 0}, {-2.5, -2}, {4503599627370497.0, 4503599627370497.0},
                        {-7.0, -7}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfUp(c.x), c.rounded) << c.x;
}

}  // namespace
}  // namespace tsy
