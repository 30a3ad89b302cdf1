/*
 * Checks the colour blend and the grey test at their edges, and the palette lookups for table
 * order, unknown keys and wrapping indexes. The expected colours are worked out by hand from the
 * channel values.
 */
#include "render/chart/colour_mix.h"

#include <gtest/gtest.h>

#include "render/chart/palettes.h"

namespace tsy {
namespace {

TEST(ColourMix, MixTintShadeTable) {
  const struct {
    std::string got, want;
  } cases[] = {
      {mixColour("#000000", "#ffffff", 0.5), "#808080"},  // 127.5 rounds up
      {mixColour("#000000", "#ffffff", 2), "#ffffff"},    // t clamps
      {mixColour("#000000", "#ffffff", -1), "#000000"},
      {mixColour("#102030", "nope", 0.5), "#102030"},     // either unparsable: a unchanged
      {mixColour("nope", "#ffffff", 0.5), "nope"},
      {tintColour("#E64B35", 0.36), "#f6beb6"},  // 246, 190.2, 182.28
      {tintColour("#E64B35"), "#f6beb6"},
      {shadeColour("#E64B35", 0.25), "#b03e32"},  // 176.25, 62, 50.25
      {shadeColour("#ffffff", 1), "#0f172a"},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The spread is the largest channel minus the smallest: #808088 gives 136 - 128 = 8, #808089 gives
// 9 and #64748b gives 139 - 100 = 39.
TEST(ColourMix, GreyishAllowsEightOfSpread) {
  EXPECT_TRUE(isGreyish("#7a7a7a"));
  EXPECT_TRUE(isGreyish("#808088"));
  EXPECT_FALSE(isGreyish("#808089"));
  EXPECT_FALSE(isGreyish("#64748b"));
  EXPECT_FALSE(isGreyish("grey"));
}

TEST(Palettes, KeysFallbackAndWrap) {
  // ASSERT ends the test here on a wrong size, before the table is indexed below.
  ASSERT_EQ(paletteTable().size(), 8u);
  EXPECT_EQ(paletteTable()[0].key, "grey");
  EXPECT_EQ(paletteTable()[1].label, "色盲友好");
  EXPECT_EQ(paletteTable()[3].colours.size(), 10u);  // npg
  EXPECT_EQ(paletteColour("nonsense", 0), "#64748b");
  EXPECT_EQ(paletteColour("okabe", 9), "#0072B2");  // 9 mod 8
  EXPECT_EQ(paletteColour("classic", 1), "#E64B35");
  EXPECT_EQ(paletteColour("npg", 10), "#E64B35");
  EXPECT_EQ(journalPalette("aaas")[7], "#A20056");
  EXPECT_TRUE(journalPalette("grey").empty());
  EXPECT_EQ(categoricalColours().size(), 12u);
  EXPECT_EQ(categoricalColours()[11], "#332288");
}

}  // namespace
}  // namespace tsy
