/*
 * Checks the value rules of the scene model: float channels to bytes, colour strings to and from
 * channels, and the choice of a panel layout. The conversion and parsing tests walk tables of
 * input and expected output and print the input on a mismatch. No state is shared between tests,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/base/failure.h"
#include "render/scene/colour.h"
#include "render/scene/float_image.h"
#include "render/scene/render_result.h"

namespace tsy {
namespace {

TEST(FloatImage, ChannelByteFollowsTheConversionRule) {
  struct Case {
    float v;
    int byte;
  } cases[] = {
      {0.0f, 0},     {-0.5f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0},
      {1.0f, 255},   {7.0f, 255},  {std::numeric_limits<float>::infinity(), 255},
      {0.5f, 128},   // 127.5: ties go up
      {0.001f, 0},   // 0.255
      {0.002f, 1},   // 0.51
      {0.999f, 255}, // 254.745
      {0.998f, 254}, // 254.49
      {1e-30f, 0},   {-std::numeric_limits<float>::infinity(), 0},
      // The clamp reads the bit pattern: not-a-number of either sign and with a payload,
      // negative zero, the largest float below 1 and the largest float.
      {-std::numeric_limits<float>::quiet_NaN(), 0}, {std::bit_cast<float>(0x7FC00001u), 0},
      {std::bit_cast<float>(0x7F800001u), 0},        {-0.0f, 0},
      {std::nextafter(1.0f, 0.0f), 255},             {std::numeric_limits<float>::max(), 255},
      {std::numeric_limits<float>::denorm_min(), 0}, {0.5f / 255, 1},  // just above the first tie
  };
  for (const Case& c : cases) EXPECT_EQ(floatChannelByte(c.v), c.byte) << c.v;
}

TEST(FloatImage, ToRgbaImageSetsOpaqueAlphaAndChecksTheCount) {
  // Two pixels that mix in-range values with ones to clamp: -1 becomes 0, 2 becomes 255, and 0.2
  // becomes 51 (0.2 * 255).
  FloatImage rgb = {0.5f, 0, 1, -1, 2, 0.2f};
  RgbaImage image = toRgbaImage(rgb, 2, 1);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{128, 0, 255, 255, 0, 255, 51, 255}));
  // Just the product counts: six values fit 1 by 2 as well as 2 by 1.
  EXPECT_TRUE(matchesPixelCount(rgb, 1, 2));
  EXPECT_FALSE(matchesPixelCount(rgb, 2, 2));
  // -2 * -1 * 3 is 6, the actual count, so this fails unless the signs are checked too.
  EXPECT_FALSE(matchesPixelCount(rgb, -2, -1));
  EXPECT_THROW(toRgbaImage(rgb, 3, 1), InternalFault);
}

TEST(Colour, ParsesTheThreeFormsAndRefusesOthers) {
  struct Case {
    const char* text;
    bool ok;
    Colour c;
  } cases[] = {
      {"#1a2B3c", true, {26, 43, 60, 1}},
      {"rgb(1,2,3)", true, {1, 2, 3, 1}},
      {"rgba(0,0,0,0.35)", true, {0, 0, 0, 0.35}},
      {" rgba( 10 , 20.5 ,300 , 2 ) ", true, {10, 20.5, 300, 1}},  // alpha clamps, channels as written
      {"#12345", false, {}},
      {"#12345g", false, {}},
      {"red", false, {}},
      {"rgb(1,2)", false, {}},
      {"rgb(1,2,x)", false, {}},
      {"rgb(1,2,3", false, {}},
      {"hsl(1,2,3)", false, {}},
      {"rgb(nan,1,1)", false, {}},
      {"\v#1a2B3c\f", true, {26, 43, 60, 1}},  // every white space the hex reader trims
      {"rgb(\v1,2,3\v)", true, {1, 2, 3, 1}},
  };
  for (const Case& k : cases) {
    auto c = parseColour(k.text);
    // An assertion, so the first form wrongly taken or refused ends the test and later rows are
    // not tried.
    ASSERT_EQ(c.has_value(), k.ok) << k.text;
    if (!c) continue;
    EXPECT_EQ(c->r, k.c.r) << k.text;
    EXPECT_EQ(c->g, k.c.g) << k.text;
    EXPECT_EQ(c->b, k.c.b) << k.text;
    EXPECT_EQ(c->a, k.c.a) << k.text;
  }
}

// Trimming and mixed case are accepted here, but the three-digit form, a missing hash and the
// rgb() form are not.
TEST(Colour, HexReaderTakesOnlySixDigits) {
  const struct {
    const char* text;
    std::optional<RgbBytes> want;
  } cases[] = {
      {" #AbCdEf\n", RgbBytes{0xab, 0xcd, 0xef}},
      {"\v\f#000fF0\t\r", RgbBytes{0x00, 0x0f, 0xf0}},
      {"#abc", std::nullopt},
      {"abcdef", std::nullopt},
      {"#gg0000", std::nullopt},
      {"#abcdef0", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseHexColour(c.text), c.want) << c.text;
}

TEST(Colour, BuildersRoundAndClamp) {
  // 0.5 rounds up to 1 and 15.49 down to 15, hence 01 and 0f.
  EXPECT_EQ(hexColour(255, 0.5, 15.49), "#ff010f");
  // Clamping comes out as 0 for -3, 255 for 300 and 0 for not-a-number.
  EXPECT_EQ(hexColour(-3, 300, std::nan("")), "#00ff00");
  EXPECT_EQ(rgbColour(12.5, 0, 256), "rgb(13,0,255)");
  EXPECT_EQ(rgbaColour(0, 0, 0, 0.35), "rgba(0,0,0,0.35)");
  EXPECT_EQ(rgbaColour(1, 2, 3, 1.7), "rgba(1,2,3,1)");
}

TEST(RenderResult, EffectiveLayoutFallsBackToThreeColumns) {
  RasterPanel raster{.id = "r", .width = 1, .height = 1, .rgb = {0, 0, 0}};
  VectorPanel vector{.id = "v"};
  StackLayout stack{.columnCenters = {10, 20}};

  // std::get throws when the layout is a stack, so a wrong kind fails the test instead of giving a
  // number.
  auto columnsOf = [](const PanelLayout& l) { return std::get<GridLayout>(l).columns; };

  RenderResult none{.panels = {vector}};
  EXPECT_EQ(columnsOf(effectiveLayout(none)), 3);

  RenderResult grid{.panels = {vector}, .layout = GridLayout{2}};
  EXPECT_EQ(columnsOf(effectiveLayout(grid)), 2);

  RenderResult stacked{.panels = {raster, raster}, .layout = stack};
  EXPECT_TRUE(std::holds_alternative<StackLayout>(effectiveLayout(stacked)));

  // The same stack as above, refused because of the one vector panel.
  RenderResult mixed{.panels = {raster, vector}, .layout = stack};
  EXPECT_EQ(columnsOf(effectiveLayout(mixed)), 3);
}

}  // namespace
}  // namespace tsy
