/*
 * Checks the colour tables against values worked out from their formulas, then the mapping from
 * intensity to entry number and the painting of part of an image. Table entries are read through
 * one helper that picks a level and a channel. Those comparisons allow a few units of float
 * rounding, while painted pixels and entry numbers must match exactly.
 */
#include "render/surface/tone_lut.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace tsy {
namespace {

float entry(const ToneLut& lut, int i, int channel) { return lut.rgb[static_cast<std::size_t>(i) * 3 + channel]; }

TEST(ToneLut, GreyRampRunsFromLoToHi) {
  const ToneLut inverted = greyRampLut(0.96, 0.04);
  // 4097 levels of three channels each.
  ASSERT_EQ(inverted.rgb.size(), 12291u);
  EXPECT_FLOAT_EQ(entry(inverted, 0, 0), 0.96f);
  // Level 2048 is half intensity: 0.96 - 0.92 * 0.5 = 0.5.
  EXPECT_FLOAT_EQ(entry(inverted, 2048, 1), 0.5f);
  EXPECT_FLOAT_EQ(entry(inverted, 4096, 2), 0.04f);
  const ToneLut gamma2 = greyRampLut(0, 1, 2);
  EXPECT_FLOAT_EQ(entry(gamma2, 1024, 0), 0.5f);  // (1/4)^(1/2)
  EXPECT_THROW(greyRampLut(0, 1, 0), InternalFault);
}

TEST(ToneLut, GlowBleachesTowardsWhiteAboveSeventyPercent) {
  const ToneLut red = glowLut({1, 0, 0});
  EXPECT_FLOAT_EQ(entry(red, 0, 1), 0.02f);
  EXPECT_FLOAT_EQ(entry(red, 2048, 0), 0.02f + 0.98f * 0.5f);
  EXPECT_FLOAT_EQ(entry(red, 2048, 1), 0.02f);              // below 0.7: no bleaching
  EXPECT_FLOAT_EQ(entry(red, 4096, 1), 0.02f + 0.98f * 0.85f);  // full signal
  EXPECT_FLOAT_EQ(entry(red, 4096, 0), 1.0f);
}

TEST(ToneLut, AbsorbanceFollowsBeerLambert) {
  const ToneLut stain = absorbanceLut({1, 0.9, 1}, {0, 1, 2}, 0.5);
  EXPECT_FLOAT_EQ(entry(stain, 4096, 0), 1.0f);
  EXPECT_FLOAT_EQ(entry(stain, 4096, 1), static_cast<float>(0.9 * std::exp(-0.5)));
  // Absorbance 2 times k = 0.5 gives the exponent -1 at full intensity.
  EXPECT_FLOAT_EQ(entry(stain, 4096, 2), static_cast<float>(std::exp(-1.0)));
  EXPECT_FLOAT_EQ(entry(stain, 0, 2), 1.0f);
}

TEST(ToneLut, IndexClampsAndRoundsTiesUp) {
  EXPECT_EQ(toneIndex(1.2f), 4096);
  EXPECT_EQ(toneIndex(1.0f), 4096);
  EXPECT_EQ(toneIndex(-0.1f), 0);
  EXPECT_EQ(toneIndex(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(toneIndex(0.5f), 2048);
  EXPECT_EQ(toneIndex(1.0f / 8192), 1);  // exactly half a level
  // 0.99999 * 4096 is about 4095.96, so rounding reaches the last entry although the value is
  // below 1.
  EXPECT_EQ(toneIndex(0.99999f), 4096);
}

TEST(ToneLut, ApplyWritesOnlyTheRequestedPixels) {
  const ToneLut lut = greyRampLut(0, 1);
  const std::vector<float> plane = {0.25f, 2.0f, -1.0f, 0.5f};
  // The 9 marks channels that were not written, since this ramp never exceeds 1.
  std::vector<float> out(12, 9.0f);
  applyLut(plane, lut, FloatImageView::over(out, 2, 2), 1, 3);
  // Only pixels 1 and 2 are in range: out[3] comes from 2.0 clamped to 1, out[6] from -1.0 clamped
  // to 0.
  EXPECT_EQ(out[0], 9.0f);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(out[6], 0.0f);
  EXPECT_EQ(out[9], 9.0f);
  applyLut(plane, lut, FloatImageView::over(out, 2, 2), 0, 100);  // clamped to the image
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[11], 0.5f);
}

TEST(ToneLut, GelStains) {
  const auto stains = gelStains();
  ASSERT_EQ(stains.size(), 3u);
  EXPECT_EQ(stains[1].id, "etbr");
  EXPECT_EQ(stains[1].label, "橙红（EB）");
  EXPECT_EQ(stains[2].tint, (Rgb{0.45, 1, 0.5}));
}

}  // namespace
}  // namespace tsy
