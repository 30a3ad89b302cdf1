/*
 * Pins the generator's exact outputs, the number of outputs a draw consumes and the moments of its
 * distributions. The usual method is a twin: a generator is copied, one copy makes the draw under
 * test, the other replays raw outputs, and equal states at the end show that both consumed the
 * same number. Where that number varies, outputsConsumed counts it. The RandomStream tests check
 * generators derived from a seed code, a module, a version and a name.
 */
#include "engine/random/random_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/base/failure.h"

namespace tsy {
namespace {

// Writes each word low byte first, so the word 0x0102 gives the bytes 02 01 and then six zeros.
// The reference sequence test relies on this: the seed words {1, 2, 3, 4} must become exactly that
// state.
std::array<std::uint8_t, 32> seedFromWords(std::array<std::uint64_t, 4> words) {
  std::array<std::uint8_t, 32> seed{};
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 8; ++b) seed[w * 8 + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  }
  return seed;
}

TEST(RandomGenerator, ReproducesPublishedXoshiroSequence) {
  // reference/xoshiro_reference.py: Blackman and Vigna's xoshiro256** from state {1, 2, 3, 4}.
  const std::uint64_t expected[] = {11520ULL,
                                    0ULL,
                                    1509978240ULL,
                                    1215971899390074240ULL,
                                    1216172134540287360ULL,
                                    607988272756665600ULL,
                                    16172922978634559625ULL,
                                    8476171486693032832ULL,
                                    10595114339597558777ULL,
                                    2904607092377533576ULL,
                                    14472116193441429536ULL,
                                    1266835380287703300ULL};
  RandomGenerator g(seedFromWords({1, 2, 3, 4}));
  for (std::uint64_t e : expected) EXPECT_EQ(g.nextU64(), e);
}

TEST(RandomGenerator, AllZeroSeedActsAsFixedState) {
  RandomGenerator zero(std::array<std::uint8_t, 32>{});
  // An all-zero xoshiro state maps to itself and would output zero for good, so this seed has to
  // land on a nonzero state. Eight equal outputs pin which one.
  RandomGenerator fixed(seedFromWords({0x7F4A7C159E3779B9ULL, 0, 0, 0}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(zero.nextU64(), fixed.nextU64());
}

TEST(RandomGenerator, RefusesSeedsOfOtherLengths) {
  const std::uint8_t bytes[33] = {};
  try {
    RandomGenerator g(std::span(bytes, 31));
    FAIL() << "accepted 31 bytes";
  } catch (const InternalFault& e) {
    EXPECT_STREQ(e.what(), "Rng seed must be 32 bytes");
  }
  EXPECT_THROW(RandomGenerator(std::span(bytes, 33)), InternalFault);
}

TEST(RandomGenerator, DrawsAreBuiltFromOneOutput) {
  RandomGenerator a(seedFromWords({1, 2, 3, 4}));
  RandomGenerator b = a;
  const std::uint64_t raw = b.nextU64();
  EXPECT_EQ(a.u32(), raw >> 32);
  const std::uint64_t raw2 = b.nextU64();
  // Shifting by 11 leaves 53 bits, which a double holds exactly, so the product lies in [0, 1) in
  // steps of 2^-53.
  EXPECT_EQ(a.uniform(), static_cast<double>(raw2 >> 11) * 0x1p-53);
  const std::uint64_t raw3 = b.nextU64();
  EXPECT_EQ(a.quantile(), (static_cast<double>(raw3 >> 11) + 0.5) * 0x1p-53);
  const std::uint64_t raw4 = b.nextU64();
  EXPECT_EQ(a.range(2, 5), 2 + 3 * (static_cast<double>(raw4 >> 11) * 0x1p-53));
  EXPECT_EQ(a.state(), b.state());
}

// Solves for the s1 that makes the next output equal target (5 and 9 are odd, so invertible).
std::uint64_t s1ForOutput(std::uint64_t target) {
  // Newton's iteration modulo 2^64. For odd a, a * a is 1 modulo 8, so x = a starts with 3 correct
  // bits, and each round doubles them: 6, 12, 24, 48, 96. Five rounds cover 64 bits and the sixth
  // changes nothing. An even a has no inverse.
  auto inverse = [](std::uint64_t a) {
    std::uint64_t x = a;
    for (int i = 0; i < 6; ++i) x *= 2 - a * x;
    return x;
  };
  const std::uint64_t rotated = target * inverse(9);
  // Rotating right by 7 undoes the left rotation by 7 in xoshiro256**; 57 is 64 - 7.
  const std::uint64_t product = (rotated >> 7) | (rotated << 57);
  return product * inverse(5);
}

TEST(RandomGenerator, QuantileStaysBelowOneAtTheTopValue) {
  const std::array<std::uint64_t, 4> words = {3, s1ForOutput(~0ULL), 5, 7};
  RandomGenerator probe(seedFromWords(words));
  ASSERT_EQ(probe.nextU64(), ~0ULL);

  RandomGenerator q(seedFromWords(words));
  // The top 53-bit value is 2^53 - 1. Adding 0.5 rounds to 2^53 in a double, which would scale to
  // exactly 1, so the expected result is the largest double below 1.
  EXPECT_EQ(q.quantile(), 1.0 - 0x1p-53);
  RandomGenerator n(seedFromWords(words));
  EXPECT_TRUE(std::isfinite(n.normal()));
  RandomGenerator e(seedFromWords({3, s1ForOutput(0), 5, 7}));
  EXPECT_TRUE(std::isfinite(e.exponential()));
}

TEST(RandomGenerator, GammaBelowOneBoostsShapePlusOne) {
  RandomGenerator a(seedFromWords({11, 22, 33, 44}));
  RandomGenerator b = a;
  const double boosted = b.gamma(1.5, 1);
  // A shape of 0.5 is drawn as shape 1.5 times U^(1/0.5), then scaled by 2. The gamma draw must
  // come before the quantile: swapping them would hand each a different output and break the exact
  // comparison.
  const double expected = 2.0 * boosted * dmath::exp(dmath::log(b.quantile()) / 0.5);
  EXPECT_EQ(a.gamma(0.5, 2.0), expected);
  EXPECT_EQ(a.state(), b.state());
}

TEST(RandomGenerator, GammaAndPoissonRefuseBadArguments) {
  RandomGenerator g(seedFromWords({1, 2, 3, 4}));
  EXPECT_THROW(g.gamma(0), InternalFault);
  // NaN fails every ordered comparison, so a plain test for values at or below zero would let it
  // through.
  EXPECT_THROW(g.gamma(std::nan("")), InternalFault);
  EXPECT_THROW(g.poisson(-1), InternalFault);
  EXPECT_THROW(g.poisson(std::nan("")), InternalFault);
  const auto before = g.state();
  EXPECT_EQ(g.poisson(0), 0);
  EXPECT_EQ(g.state(), before);  // lambda 0 draws nothing
}

// Steps its own copy of the earlier generator until the states meet and returns the number of
// steps. With no match among 10000 states it returns -1, which fails the parity check below as
// well, since -1 % 2 is -1 in C++.
int outputsConsumed(RandomGenerator before, const RandomGenerator& after) {
  for (int n = 0; n < 10000; ++n) {
    if (before.state() == after.state()) return n;
    before.nextU64();
  }
  return -1;
}

TEST(RandomGenerator, PoissonSwitchesMethodAtTen) {
  RandomGenerator g(seedFromWords({5, 6, 7, 8}));
  for (int i = 0; i < 200; ++i) {
    RandomGenerator before = g;
    const std::int64_t k = g.poisson(9.99);
    EXPECT_EQ(outputsConsumed(before, g), k + 1);  // Knuth: one uniform per step, plus the first
    before = g;
    g.poisson(10);
    EXPECT_EQ(outputsConsumed(before, g) % 2, 0);  // PTRS: a uniform and a quantile per try
  }
}

TEST(RandomGenerator, DistributionMomentsAreRight) {
  RandomGenerator g(seedFromWords({9, 8, 7, 6}));
  const int n = 200000;
  // The mean may be off by five standard errors and the variance by 3 percent. For poisson(50)
  // that is 5 * sqrt(50 / 200000), about 0.079, and 1.5. The calls share g, so adding or moving
  // one changes the samples of those after it.
  auto moments = [&](auto draw, double mean, double var) {
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
      const double x = draw();
      sum += x;
      sum2 += x * x;
    }
    const double m = sum / n;
    EXPECT_NEAR(m, mean, 5 * std::sqrt(var / n));
    EXPECT_NEAR(sum2 / n - m * m, var, 0.03 * var);
  };
  moments([&] { return g.normal(1, 2); }, 1, 4);
  moments([&] { return g.exponential(2); }, 0.5, 0.25);
  moments([&] { return g.gamma(0.5, 2); }, 1, 2);
  moments([&] { return g.gamma(3, 1); }, 3, 3);
  moments([&] { return static_cast<double>(g.poisson(4)); }, 4, 4);
  moments([&] { return static_cast<double>(g.poisson(50)); }, 50, 50);
  moments([&] { return static_cast<double>(g.poisson(1000)); }, 1000, 1000);
  moments([&] { return g.logNormal(0, 0.5); }, std::exp(0.125), (std::exp(0.25) - 1) * std::exp(0.25));
}

TEST(RandomGenerator, ShuffleUsesLengthMinusOneDraws) {
  RandomGenerator g(seedFromWords({1, 1, 2, 3}));
  std::vector<int> items(20);
  std::iota(items.begin(), items.end(), 0);
  RandomGenerator before = g;
  g.shuffle(std::span(items));
  EXPECT_EQ(outputsConsumed(before, g), 19);
  std::vector<int> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);
  EXPECT_NE(items, sorted);

  std::vector<int> empty;
  before = g;
  // An empty span must draw nothing; on an unsigned length, 0 - 1 would wrap round to a huge
  // count.
  g.shuffle(std::span(empty));
  EXPECT_EQ(before.state(), g.state());
}

TEST(RandomGenerator, FillsMatchSingleDraws) {
  RandomGenerator a(seedFromWords({4, 3, 2, 1}));
  RandomGenerator b = a;
  std::vector<double> normals(100);
  a.fillNormal(std::span(normals), 3, 0.5);
  for (double x : normals) EXPECT_EQ(x, b.normal(3, 0.5));
  std::vector<float> uniforms(50);
  a.fillUniform(std::span(uniforms));
  for (float x : uniforms) EXPECT_EQ(x, static_cast<float>(b.uniform()));
}

TEST(RandomStream, DerivesGeneratorsFromSeedModuleVersionAndName) {
  // reference/stream_reference.py
  const RandomStream stream("FD-2026-0001", "foundation", "0.1.0");
  RandomGenerator g = stream.stream({"spot", 3});
  EXPECT_EQ(g.nextU64(), 1231843308414975226ULL);
  EXPECT_EQ(g.uniform(), 0.9577766557678147);
  EXPECT_EQ(g.uniform(), 0.2912415272535622);
}

TEST(RandomStream, NamesJoinWithSlashes) {
  const RandomStream stream("QP-2026-7F3A", "foundation", "0.1.0");
  auto first = [](RandomGenerator g) { return g.nextU64(); };
  // The number 0 becomes the text "0" and the parts are joined, so a part that contains a slash
  // names the same stream as the two parts written separately.
  EXPECT_EQ(first(stream.stream({"spot", 0})), first(stream.stream({"spot/0"})));
  EXPECT_EQ(first(stream.stream({"spot", 0.5})), first(stream.stream({"spot/0.5"})));
  const std::string names[] = {"spot", "0"};
  EXPECT_EQ(first(stream.stream(std::span<const std::string>(names))), first(stream.stream({"spot/0"})));
  EXPECT_EQ(first(stream.stream({"spot"})), first(stream.stream({"spot"})));  // fresh each time
  EXPECT_NE(first(stream.stream({"spot"})), first(RandomStream("QP-2026-7F3A", "qpcr", "0.1.0").stream({"spot"})));
  EXPECT_NE(first(stream.stream({"spot"})), first(RandomStream("QP-2026-7F3A", "foundation", "0.2.0").stream({"spot"})));
  EXPECT_NE(first(stream.stream({"spot"})), first(stream.stream({"spots"})));
  EXPECT_THROW(stream.stream(std::span<const std::string>()), InternalFault);
}

}  // namespace
}  // namespace tsy
