/*
 * Verifies noise by replaying it: a test copies or recreates the generator, makes the expected
 * draws itself and compares the plane with values computed from them. Comparing generator states
 * afterwards also fixes how many draws were made. Exact equality is intended, so the expected
 * expressions follow the same order of arithmetic and the same rounding to float as the code under
 * test.
 */
#include "render/imagekit/plane_noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsy {
namespace {

// The same name gives a generator with the same sequence, which lets a test run the same draws
// twice.
RandomGenerator generator(const char* name) { return RandomStream("IK-2026-00A1", "imagekit", "1").stream({name}); }

TEST(ValueNoise, LatticePointsAndMidpointsComeFromTheDraws) {
  RandomGenerator random = generator("noise");
  // Copied before the noise is made, so the copy still stands at the first draw.
  RandomGenerator copy = random;
  const int w = 9;
  const int h = 5;
  const Plane plane = valueNoise(random, w, h, 4);
  // Lattice of ceil(9/4) + 2 = 5 by ceil(5/4) + 2 = 4 values, drawn row by row.
  std::vector<double> lattice(5 * 4);
  for (double& v : lattice) v = 2 * copy.uniform() - 1;
  EXPECT_EQ(random.state(), copy.state());  // exactly 20 draws
  EXPECT_EQ(plane[0], static_cast<float>(lattice[0]));
  // x = 4 is one full cell, so its fraction is 0 and the pixel equals lattice point 1 with no
  // blending; x = 8 falls on point 2 in the same way.
  EXPECT_EQ(plane[4], static_cast<float>(lattice[1]));
  EXPECT_EQ(plane[8], static_cast<float>(lattice[2]));
  // Pixel (4, 4) is one cell right and one down; lattice rows are 5 long, so its point is 5 + 1.
  EXPECT_EQ(plane[4 * w + 4], static_cast<float>(lattice[5 + 1]));
  // x = 2 is half a cell: smoothstep(0.5) = 0.5.
  EXPECT_EQ(plane[2], static_cast<float>(lattice[0] + (lattice[1] - lattice[0]) * 0.5));
  for (const float v : plane) {
    // The lower bound is inclusive, since a draw of 0 maps to -1.
    EXPECT_GE(v, -1.0f);
    EXPECT_LT(v, 1.0f);
  }
}

TEST(ValueNoise, CellsBelowOneActAsOne) {
  RandomGenerator a = generator("small");
  RandomGenerator b = generator("small");
  // Both cells become 1, so both calls draw the same lattice of 8 x 6 values.
  EXPECT_EQ(valueNoise(a, 6, 4, 0.3), valueNoise(b, 6, 4, 1));
}

TEST(FractalNoise, WeightedMeanOfOctavesUntilTheCellFallsBelowOne) {
  const auto streamFor = [](int octave) { return RandomStream("IK-2026-00A1", "imagekit", "1").stream({"octave", octave}); };
  // The settings are cell 2, 5 octaves and gain 0.5; the third octave would have cell 0.5, which
  // ends the loop.
  const Plane fractal = fractalNoise(streamFor, 8, 6, {2, 5, 0.5});  // cells 2 and 1 only
  RandomGenerator g0 = streamFor(0);
  RandomGenerator g1 = streamFor(1);
  const Plane o0 = valueNoise(g0, 8, 6, 2);
  const Plane o1 = valueNoise(g1, 8, 6, 1);
  for (std::size_t i = 0; i < fractal.size(); ++i) {
    // The amplitudes are 1 and 0.5, so the weighted sum is divided by 1.5.
    ASSERT_EQ(fractal[i], static_cast<float>((o0[i] * 1.0 + o1[i] * 0.5) / 1.5)) << i;
  }
  // The first call has a cell below 1 and the second no octaves; both give six zeros.
  EXPECT_EQ(fractalNoise(streamFor, 3, 2, {0.5, 4, 0.5}), Plane(6, 0.0f));
  EXPECT_EQ(fractalNoise(streamFor, 3, 2, {8, 0, 0.5}), Plane(6, 0.0f));
}

TEST(AddNoise, NormalDrawsInIndexOrder) {
  Plane plane = {0.5f, 0.5f, 0.5f};
  RandomGenerator random = generator("grain");
  RandomGenerator copy = random;
  addNoise(plane, random, 0.1);
  // The sum is formed in double and then rounded to float, as in addNoise; rounding the noise
  // first could change the last bit.
  for (const float v : plane) EXPECT_EQ(v, static_cast<float>(0.5f + 0.1 * copy.normal()));
  Plane still = {0.5f};
  addNoise(still, random, 0);
  addNoise(still, random, -1);
  EXPECT_EQ(still[0], 0.5f);
  EXPECT_EQ(random.state(), copy.state());  // no draws without noise
}

}  // namespace
}  // namespace tsy
