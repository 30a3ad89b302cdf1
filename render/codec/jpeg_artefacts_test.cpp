#include "render/codec/jpeg_artefacts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace tsy {
namespace {

// The 10 x 9 image of jpeg_artefacts_reference.py: two block columns and rows, the second
// ones cut by the edge; values from -0.1 to 1.025 so that clamping matters.
std::vector<float> testImage() {
  std::vector<float> rgb;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 10; ++x) {
      for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<float>(((x * 7 + y * 13 + c * 5) % 19) / 16.0 - 0.1));
    }
  }
  return rgb;
}

double sum(const std::vector<float>& v, std::size_t n) {
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += v[i];
  return s;
}

TEST(JpegArtefacts, QuantisationSteps) {
  const JpegSteps q92 = jpegQualitySteps(92);
  EXPECT_DOUBLE_EQ(q92.luminance[0], 2.56);  // 16 x 0.16
  EXPECT_DOUBLE_EQ(q92.chrominance[63], 99 * 16 / 100.0);
  EXPECT_EQ(jpegQualitySteps(50).luminance[5], 40);
  EXPECT_EQ(jpegQualitySteps(10).luminance[0], 80);     // scale 500
  EXPECT_EQ(jpegQualitySteps(10).chrominance[63], 255);  // 495 clamped
  EXPECT_EQ(jpegQualitySteps(99.9).luminance[0], 1);     // 0.032 raised to 1, not rounded
  EXPECT_DOUBLE_EQ(jpegQualitySteps(90).luminance[1], 2.2);  // 11 x 20 / 100, not rounded
  EXPECT_EQ(jpegPresetSteps(JpegPreset::q84).luminance[0], 10);  // round(16 x 0.64)
  EXPECT_EQ(jpegPresetSteps(JpegPreset::q92).luminance[0], 4);   // round(16 x 0.28) = round(4.48)
  EXPECT_EQ(jpegPresetSteps(JpegPreset::q92).luminance[2], 3);   // round(2.8)
  EXPECT_EQ(jpegPresetFromStyle("84"), JpegPreset::q84);
  EXPECT_EQ(jpegPresetFromStyle("92"), JpegPreset::q92);
  EXPECT_EQ(jpegPresetFromStyle("none"), JpegPreset::none);
}

// Reference sums and samples from jpeg_artefacts_reference.py. The Python side uses the
// platform cosine, the engine its deterministic one, so agreement is to float precision.
TEST(JpegArtefacts, MatchesTheReferenceImplementation) {
  struct Case {
    const char* name;
    std::function<void(std::vector<float>&)> run;
    double sum;
    std::array<float, 4> samples;  // values 0, 100, 200, 269
  };
  const std::vector<Case> cases = {
      {"quality 92", [](std::vector<float>& v) { simulateJpegArtefacts(v, 10, 9, 92); }, 126.47973881929647,
       {0.00689823972f, 0.385327786f, 0.894671977f, 0.260804802f}},
      {"preset 84", [](std::vector<float>& v) { simulateJpegPreset(v, 10, 9, JpegPreset::q84); }, 125.25159377604723,
       {0, 0.355272382f, 0.578830361f, 0.381052673f}},
      {"preset 92", [](std::vector<float>& v) { simulateJpegPreset(v, 10, 9, JpegPreset::q92); }, 125.90800510719419,
       {0, 0.364017189f, 0.901926637f, 0.276878357f}},
  };
  for (const Case& c : cases) {
    std::vector<float> rgb = testImage();
    rgb.push_back(7.0f);  // beyond the image: never touched
    c.run(rgb);
    EXPECT_NEAR(sum(rgb, 270), c.sum, 1e-5) << c.name;
    const std::size_t at[] = {0, 100, 200, 269};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgb[at[i]], c.samples[i], 1e-6) << c.name << " value " << at[i];
    EXPECT_EQ(rgb[270], 7.0f);
  }
}

TEST(JpegArtefacts, OnlyQualitiesStrictlyBetweenZeroAndHundredAct) {
  const std::vector<float> original = testImage();
  for (const double q : {0.0, -5.0, 100.0, 120.0, std::nan("")}) {
    std::vector<float> rgb = original;
    simulateJpegArtefacts(rgb, 10, 9, q);
    EXPECT_EQ(rgb, original) << q;
  }
  std::vector<float> rgb = original;
  simulateJpegPreset(rgb, 10, 9, JpegPreset::none);
  EXPECT_EQ(rgb, original);
  simulateJpegArtefacts(rgb, 10, 9, 99);
  EXPECT_NE(rgb, original);
}

TEST(JpegArtefacts, RepeatsBitForBit) {
  std::vector<float> a = testImage();
  std::vector<float> b = testImage();
  simulateJpegArtefacts(a, 10, 9, 37);
  simulateJpegArtefacts(b, 10, 9, 37);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tsy
