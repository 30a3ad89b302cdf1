/*
 * Tests the elementary functions at three levels of strictness. log and exp must match tabled
 * results bit for bit; special inputs and a few trigonometric values must compare equal; the
 * remaining sine, cosine, quantile and log-gamma results must lie within a tolerance that grows
 * with the size of the argument or the expected value. The tables for log and exp come from an
 * include placed inside the namespace, and hold doubles as 64-bit patterns.
 */
#include "engine/random/dmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tsy {
namespace {

#include "engine/random/reference/fdlibm_cases.inc"

double fromBits(std::uint64_t b) { return std::bit_cast<double>(b); }
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(Dmath, LogMatchesFdlibmBitForBit) {
  // Each row holds the input bits, then the expected result bits. Comparing bits also tells -0
  // from +0, and hexfloat prints a failing input exactly.
  for (const auto& c : kFdlibmLog) {
    EXPECT_EQ(bitsOf(dmath::log(fromBits(c[0]))), c[1]) << std::hexfloat << fromBits(c[0]);
  }
}

TEST(Dmath, ExpMatchesFdlibmBitForBit) {
  for (const auto& c : kFdlibmExp) {
    EXPECT_EQ(bitsOf(dmath::exp(fromBits(c[0]))), c[1]) << std::hexfloat << fromBits(c[0]);
  }
}

TEST(Dmath, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(dmath::log(0.0), -inf);
  EXPECT_EQ(dmath::log(-0.0), -inf);
  EXPECT_TRUE(std::isnan(dmath::log(-1.0)));
  EXPECT_EQ(dmath::log(inf), inf);
  // Just past the overflow limit near 709.78; -746 is just past the underflow limit near -745.13.
  EXPECT_EQ(dmath::exp(710.0), inf);
  EXPECT_EQ(dmath::exp(-746.0), 0.0);
  EXPECT_EQ(dmath::exp(-inf), 0.0);
  EXPECT_EQ(dmath::pow(0.0, -1.0), inf);
  EXPECT_EQ(dmath::pow(0.0, 2.0), 0.0);
  EXPECT_EQ(dmath::pow(std::nan(""), 0.0), 1.0);
  EXPECT_TRUE(std::isnan(dmath::pow(-2.0, 0.5)));
  EXPECT_EQ(dmath::pow(2.0, 10.0), 1024.0);
  EXPECT_TRUE(std::isnan(dmath::sin(inf)));
  EXPECT_TRUE(std::isnan(dmath::cos(std::nan(""))));
}

TEST(Dmath, SineAndCosineResidues) {
  // The two-constant reduction leaves these residues, the same on every machine.
  // reference/trig_reference.py; the platform's libm gives 1.2246467991473532e-16 for sin(pi).
  EXPECT_EQ(dmath::sin(dmath::pi), 1.224646799076922e-16);
  EXPECT_EQ(dmath::cos(dmath::pi / 2), 6.12323399538461e-17);
  EXPECT_EQ(dmath::sin(1e6), -0.34999350217129294);
  EXPECT_EQ(dmath::cos(-123.456), -0.5947139710921575);
  EXPECT_EQ(dmath::sin(0.0), 0.0);
  EXPECT_EQ(dmath::cos(0.0), 1.0);
  // The sweep reaches every quadrant on both sides of zero. The tolerance widens with |x| because
  // the reduction error grows with the multiple of pi/2 removed.
  for (double x = -20; x <= 20; x += 0.37) {
    EXPECT_NEAR(dmath::sin(x), std::sin(x), 2e-16 * (1 + std::fabs(x))) << x;
    EXPECT_NEAR(dmath::cos(x), std::cos(x), 2e-16 * (1 + std::fabs(x))) << x;
  }
}

TEST(Dmath, NormalQuantileAgainstR) {
  // qnorm(p) from R (same AS 241 algorithm); reference/quantile_reference.R
  struct Case {
    double p;
    double z;
  };
  // Covers all three branches: 0.5, 0.9, 0.1 and 0.3 are central, 1e-300 is in the far tail (r
  // near 26), and the others fall between.
  const Case cases[] = {
      {0.5, 0.0},
      {0.975, 1.9599639845400536},
      {0.025, -1.9599639845400538},
      {0.9, 1.2815515655446008},
      {0.1, -1.2815515655446008},
      {0.001, -3.0902323061678132},
      {1e-10, -6.3613409024040557},
      {1e-300, -37.047096299361201},
      {0.999999, 4.7534243088170891},
      {0.3, -0.52440051270804067},
  };
  for (const Case& c : cases) EXPECT_NEAR(dmath::normalQuantile(c.p), c.z, 4e-16 * (1 + std::fabs(c.z))) << c.p;
  EXPECT_EQ(dmath::normalQuantile(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(dmath::normalQuantile(1.0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(dmath::normalQuantile(-0.1)));
  EXPECT_TRUE(std::isnan(dmath::normalQuantile(1.5)));
  EXPECT_TRUE(std::isnan(dmath::normalQuantile(std::nan(""))));
}

TEST(Dmath, LogGammaAgainstR) {
  // lgamma(x) from R; reference/quantile_reference.R
  struct Case {
    double x;
    double value;
    double tolerance = 1e-13;  // relative
  };
  // 1 and 2 take the early exit, 0.5, 3 and 1e-5 use the shift, and 7 is the edge where the shift
  // is 0.
  const Case cases[] = {
      {1.0, 0.0},
      {2.0, 0.0},
      {0.5, 0.5723649429247001},
      {3.0, 0.6931471805599453},
      {7.0, 6.5792512120101012},
      {10.5, 13.940625219403763},
      {100.0, 359.1342053695754},
      {1e-5, 11.512919692895826, 1e-11},  // x + 6 loses x's low bits in the shift
      {1234.5, 7550.5509010778942},
  };
  // The added 1 keeps the tolerance above zero when the expected value is 0.
  for (const Case& c : cases) EXPECT_NEAR(dmath::logGamma(c.x), c.value, c.tolerance * (1 + std::fabs(c.value))) << c.x;
  EXPECT_TRUE(std::isnan(dmath::logGamma(0.0)));
  EXPECT_TRUE(std::isnan(dmath::logGamma(-1.0)));
}

}  // namespace
}  // namespace tsy
