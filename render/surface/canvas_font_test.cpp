/*
 * Checks the font parser on accepted and refused strings, then the joined family list and the
 * width estimate. The parser cases are tables, and each failure message carries the string that
 * caused it.
 */
#include "render/surface/canvas_font.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(CanvasFont, ParsesTheShorthand) {
  struct Case {
    const char* css;
    int weight;
    bool italic;
    double size;
    std::vector<std::string> families;
  };
  // The third row covers several rules at once: 9pt becomes 12 px, single quotes are dropped, and
  // the run of spaces in the unquoted name shrinks to one.
  const Case cases[] = {
      {"400 12px \"Noto Sans CJK SC\", sans-serif", 400, false, 12, {"Noto Sans CJK SC", "sans-serif"}},
      {"bold 10.5px Arial", 700, false, 10.5, {"Arial"}},
      {"italic 600 9pt 'Helvetica Neue',  Source   Han Sans", 600, true, 12, {"Helvetica Neue", "Source Han Sans"}},
      {"12px/1.5 serif", 400, false, 12, {"serif"}},
      {"10px sans-serif", 400, false, 10, {"sans-serif"}},
  };
  for (const Case& c : cases) {
    const auto font = parseCanvasFont(c.css);
    ASSERT_TRUE(font.has_value()) << c.css;
    EXPECT_EQ(font->weight, c.weight) << c.css;
    EXPECT_EQ(font->italic, c.italic) << c.css;
    EXPECT_DOUBLE_EQ(font->sizePx, c.size) << c.css;
    EXPECT_EQ(font->families, c.families) << c.css;
  }
}

TEST(CanvasFont, RefusesWhatIsNotAFont) {
  // The strings fail at different stages. "12 Arial" reads 12 as a weight and then finds no size,
  // "bold" runs out of tokens, "12px" has no family, and 1200 exceeds the weight range.
  for (const char* css : {"", "12 Arial", "bold", "12px", "12px \"open", "12px a,,b", "1200 12px a",
                          "12em a", "-3px a", "20000px a", "a b c d e 12px x"}) {
    EXPECT_FALSE(parseCanvasFont(css).has_value()) << css;
  }
}

TEST(CanvasFont, FamilyListTextHasNoQuotes) {
  EXPECT_EQ(familyListText({"Helvetica Neue", "Arial", "sans-serif"}), "Helvetica Neue,Arial,sans-serif");
}

TEST(CanvasFont, WidthEstimate) {
  // One wide character, a space and a digit: (1.0 + 0.3 + 0.56) * 12 = 22.32.
  EXPECT_NEAR(estimateTextWidth("组 1", 12), 22.32, 1e-12);
  EXPECT_DOUBLE_EQ(estimateTextWidth("", 12), 0);
  EXPECT_DOUBLE_EQ(estimateTextWidth("  ", 10), 6);
  // U+2E7F is the last narrow code point; U+2E80 counts as wide.
  EXPECT_DOUBLE_EQ(estimateTextWidth("\u2E7F", 10), 5.6);
  EXPECT_DOUBLE_EQ(estimateTextWidth("\u2E80", 10), 10);
}

}  // namespace
}  // namespace tsy
