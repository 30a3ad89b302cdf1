/*
 * Checks the XY chart builder by reading back the primitives it puts in the panel. Each test
 * starts from the same plain options, changes what it needs, builds a frame with an estimated text
 * width and picks lines by stroke colour or texts by content. Expected pixels are worked out from
 * that estimate, 0.56 of the font size for each digit or Latin letter, so no font is needed.
 * Several checks also depend on the order in which the builder appends its items.
 */
#include "render/chart/xy_chart.h"

#include <gtest/gtest.h>

#include "render/chart/chart_test_support.h"
#include "render/chart/colour_mix.h"

namespace tsy {
namespace {

using testing::all;
using testing::estimateWidth;
using testing::linesStroked;
using testing::textsReading;

const TextWidth kEstimate = estimateWidth;

// Linear axes with no title, theme or legend. The left margin comes to 39 and the top to 12, so
// the data area spans x 39 to 339 and y 12 to 212, the numbers the tests below rely on.
ChartOptions basicOptions() {
  ChartOptions o;
  o.width = 300;
  o.height = 200;
  o.x = {.min = 0, .max = 10};
  o.y = {.min = 0, .max = 1};
  return o;
}

TEST(XYChart, MarginsFollowTickLabelsAndTitles) {
  // y labels "0.0".."1.0": 3 * 0.56 * 12 = 20.16 px.
  ChartFrame bare = buildXYChart("p", basicOptions(), kEstimate);
  EXPECT_EQ(bare.left, 39);  // round(20.16 * 1.15 + 12 + 4)
  EXPECT_EQ(bare.top, 12);
  // 23 is the bottom margin without an x title, 22.8 rounded; with one it becomes 45.6, rounded to
  // 46.
  EXPECT_EQ(bare.panel.height, 12 + 200 + 23);
  EXPECT_EQ(bare.panel.width, 39 + 300 + 14);
  ChartOptions titled = basicOptions();
  titled.title = "T";
  titled.x.title = "x";
  titled.y.title = "y";
  titled.legend = {{.label = "组 1", .color = "#E64B35"}};
  ChartFrame f = buildXYChart("p", titled, kEstimate);
  EXPECT_EQ(f.left, 60);  // round(23.184 + 12 + 25.2)
  EXPECT_EQ(f.top, 29);
  EXPECT_EQ(f.panel.height, 29 + 200 + 46);
  // 22.32 is the estimated width of the legend label at 12 px and 44 the room for its stroke and
  // gaps.
  EXPECT_DOUBLE_EQ(f.panel.width, 60 + 300 + 14 + 22.32 + 44);
  EXPECT_EQ(f.panel.id, "p");
  // Titles are drawn as text primitives by the builder, and the panel's own title field is left
  // empty.
  EXPECT_TRUE(f.panel.title.empty());
  EXPECT_EQ(f.panel.plot.x, 60);
  EXPECT_EQ(f.panel.plot.width, 300);
  // The white background has to be the first item, ahead of everything it lies behind.
  auto* background = std::get_if<RectPrimitive>(&f.panel.items.front());
  ASSERT_TRUE(background);
  EXPECT_EQ(background->fill, "#ffffff");
  EXPECT_EQ(background->w, f.panel.width);
}

TEST(XYChart, TicksSitOnPixelCentresWithLabels) {
  ChartFrame f = buildXYChart("p", basicOptions(), kEstimate);
  auto half = textsReading(f.panel.items, "0.6");
  ASSERT_EQ(half.size(), 1u);
  // Exact comparison works because the builder rounds the mapped position before adding 0.5, which
  // absorbs any floating-point error in 0.6 * 200.
  EXPECT_EQ(half[0]->y, 12 + 200 - 120 + 0.5);
  EXPECT_EQ(half[0]->x, 39 - 8);
  EXPECT_EQ(half[0]->anchor, TextAnchor::End);
  auto x4 = textsReading(f.panel.items, "4");
  ASSERT_EQ(x4.size(), 1u);
  EXPECT_EQ(x4[0]->x, 39 + 120 + 0.5);
  EXPECT_DOUBLE_EQ(x4[0]->y, 212 + 14.4);
}

TEST(XYChart, ThemeSwitchesTable) {
  // Each row gives a theme, the two optional overrides and the expected line counts and sizes. The
  // last two rows set the overrides against the theme's defaults to show that an explicit value
  // wins in both directions.
  const struct {
    std::optional<JournalTheme> theme;
    std::optional<bool> grid, box;
    std::size_t gridLines, verticalGrid, frameLines;
    double tick, axisWidth;
  } cases[] = {
      {std::nullopt, {}, {}, 4, 0, 0, 4.5, 1.2},  // y ticks 0.2..0.8 strictly inside
      {"prism", {}, {}, 0, 0, 0, 5, 1.3},
      {"npg", {}, {}, 0, 0, 0, 5, 1.2},
      {"cell", {}, {}, 0, 0, 2, 4.5, 1.2},
      {"lancet", {}, {}, 4, 4, 2, 4.5, 1.2},     // x ticks 2..8 strictly inside
      {"prism", true, false, 4, 0, 0, 5, 1.3},
      {"lancet", false, false, 0, 0, 0, 4.5, 1.2},
  };
  for (const auto& c : cases) {
    ChartOptions o = basicOptions();
    o.theme = c.theme;
    o.grid = c.grid;
    o.boxFrame = c.box;
    ChartFrame f = buildXYChart("p", o, kEstimate);
    std::string name = c.theme.value_or("none");
    EXPECT_EQ(linesStroked(f.panel.items, "#f1f5f9").size(), c.gridLines) << name;
    EXPECT_EQ(linesStroked(f.panel.items, "#f8fafc").size(), c.verticalGrid) << name;
    EXPECT_EQ(linesStroked(f.panel.items, "#cbd5e1").size(), c.frameLines) << name;
    // Grid and box lines have their own colours, so the ink-coloured lines are only ticks and axis
    // lines. The first is the tick of the first y value and, with no legend present, the last is
    // the bottom axis line.
    auto ink = linesStroked(f.panel.items, "#1e293b");
    ASSERT_FALSE(ink.empty());
    EXPECT_DOUBLE_EQ(ink.front()->x2 - ink.front()->x1, c.tick) << name;  // first y tick
    EXPECT_DOUBLE_EQ(ink.back()->width, c.axisWidth) << name;              // bottom axis line
  }
}

TEST(XYChart, ReversedAndLogMappings) {
  ChartOptions o = basicOptions();
  o.x.reversed = true;
  o.y = {.min = 1, .max = 100, .log = true};
  ChartFrame f = buildXYChart("p", o, kEstimate);
  EXPECT_EQ(f.xOf(0), f.right);
  EXPECT_EQ(f.xOf(10), f.left);
  // 10 is halfway between 1 and 100 in logs; a tolerance is used because the position comes from a
  // quotient of logarithms.
  EXPECT_NEAR(f.yOf(10), (f.top + f.bottom) / 2, 1e-9);
  EXPECT_EQ(f.yOf(0), f.bottom);   // non-positive values sit at the axis minimum
  EXPECT_EQ(f.yOf(-5), f.bottom);
  // A log axis with valid ends passes through unchanged and must not produce a note.
  EXPECT_TRUE(f.notes.empty());
}

TEST(XYChart, LogAxisFromZeroIsRepairedWithANote) {
  ChartOptions o = basicOptions();
  o.y = {.min = 0, .max = 1000, .log = true};
  ChartFrame f = buildXYChart("p", o, kEstimate);
  ASSERT_EQ(f.notes.size(), 1u);
  // The new minimum is the maximum divided by 100: 1000 / 100 = 10.
  EXPECT_EQ(f.notes[0], "对数轴的下限必须是正数，已改为 10");
  EXPECT_EQ(textsReading(f.panel.items, "10").size(), 2u);  // y decade and x tick
  EXPECT_TRUE(testing::allFinite(f.panel.items));
  ChartOptions empty = basicOptions();
  empty.x = {.min = 5, .max = 5};
  ChartFrame g = buildXYChart("p", empty, kEstimate);
  EXPECT_TRUE(testing::allFinite(g.panel.items));
  // The empty span at 5 is widened so that its upper end becomes 6, which therefore maps to the
  // right edge.
  EXPECT_EQ(g.xOf(6), g.right);
}

TEST(XYChart, CrowdedXLabelsDropEveryOtherButKeepTicks) {
  ChartOptions o = basicOptions();
  o.width = 100;
  o.x = {.min = 1e5, .max = 6e5};  // labels 1e5 .. 6e5, 20 px apart, each 20.16 px wide
  ChartFrame f = buildXYChart("p", o, kEstimate);
  for (const char* drawn : {"1e5", "3e5", "5e5"}) EXPECT_EQ(textsReading(f.panel.items, drawn).size(), 1u) << drawn;
  for (const char* dropped : {"2e5", "4e5", "6e5"})
    EXPECT_EQ(textsReading(f.panel.items, dropped).size(), 0u) << dropped;
  std::size_t downTicks = 0;
  // Selects x tick marks as vertical ink lines that start at the bottom edge. The y axis line is
  // vertical too but starts at the top, so it is not counted.
  for (auto* l : linesStroked(f.panel.items, "#1e293b"))
    if (l->x1 == l->x2 && l->y1 == f.bottom) ++downTicks;
  EXPECT_EQ(downTicks, 6u);
}

TEST(XYChart, LongTitleShrinksButStaysInside) {
  ChartOptions o = basicOptions();
  o.width = 150;
  o.title = std::string(80, 'W');
  ChartFrame f = buildXYChart("p", o, kEstimate);
  auto title = textsReading(f.panel.items, *o.title);
  ASSERT_EQ(title.size(), 1u);
  // At 14 px the title is 627.2 px wide with 189 available, which would call for about 4.2 px; the
  // 9.5 px floor applies.
  EXPECT_EQ(title[0]->size, 9.5);
  EXPECT_EQ(title[0]->weight, 700);
  EXPECT_EQ(title[0]->x, f.panel.width / 2);  // too wide even at 9.5 px: centred on the panel

  o.title = std::string(30, 'W');  // 235.2 px at 14 > 189 px available
  ChartFrame g = buildXYChart("p", o, kEstimate);
  auto t = textsReading(g.panel.items, *o.title);
  double half = estimateWidth(*o.title, t[0]->size) / 2;
  // The panel is 39 + 150 + 14 = 203 px wide, so the size becomes 14 * 189 / 235.2 = 11.25. The
  // title then fills exactly the 189 px between the margins, and its centre moves from the data
  // area's 114 to 101.5. The checks below allow 1e-9 for rounding at both edges.
  EXPECT_NEAR(t[0]->size, 14 * (g.panel.width - 14) / (30 * 0.56 * 14), 1e-12);
  EXPECT_GE(t[0]->x - half, 7 - 1e-9);
  EXPECT_LE(t[0]->x + half, g.panel.width - 7 + 1e-9);
}

TEST(XYChart, LegendRightAndInset) {
  ChartOptions o = basicOptions();
  o.theme = "prism";
  o.legend = {{.label = "a", .color = "#E64B35", .marker = true},
              {.label = "bb", .color = "#3C5488", .dash = {4, 2}}};
  ChartFrame right = buildXYChart("p", o, kEstimate);
  auto a = textsReading(right.panel.items, "a");
  ASSERT_EQ(a.size(), 1u);
  // The text starts after a 16 px gap, the 20 px stroke and 5 px more.
  EXPECT_EQ(a[0]->x, right.right + 16 + 25);
  EXPECT_DOUBLE_EQ(textsReading(right.panel.items, "bb")[0]->y, right.top + 10 + 19.2);
  auto marker = all<CirclePrimitive>(right.panel.items);
  // Only the first entry asks for a marker, so a single circle is expected.
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(*marker[0]->fill, "#f19c90");  // tint 0.55 for prism
  EXPECT_EQ(linesStroked(right.panel.items, "#3C5488")[0]->dash, (std::vector<double>{4, 2}));

  o.legendAt = "inset";
  ChartFrame inset = buildXYChart("p", o, kEstimate);
  // An inset legend adds no column, and the panel keeps the width of a chart without a legend.
  EXPECT_EQ(inset.panel.width, inset.left + 300 + 14);
  auto rects = all<RectPrimitive>(inset.panel.items);
  // The background and the legend box, in that order; a legend on the right has no box.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1]->x, inset.left + 6);
  EXPECT_DOUBLE_EQ(rects[1]->w, 2 * 0.56 * 11 + 34);
  EXPECT_DOUBLE_EQ(rects[1]->h, 2 * 17.4 + 8);
  EXPECT_EQ(textsReading(inset.panel.items, "a")[0]->size, 11);
}

// All helpers draw into one frame, so the later counts and indexes include what earlier calls
// added. The dashed line adds segments and no path, which makes the solid line path 0 and the band
// path 1.
TEST(XYChart, FrameHelpers) {
  ChartFrame f = buildXYChart("p", basicOptions(), kEstimate);
  std::size_t before = f.panel.items.size();
  const DataPoint pts[] = {{0, 0}, {1, 0.5}, {2, NAN}, {3, 0.2}, {4, 1}};
  f.line(pts, "#0072B2", 1.6, {3, 2});
  EXPECT_EQ(f.panel.items.size(), before + 3);  // four finite points: three dashed segments
  f.line(pts, "#0072B2");
  auto paths = all<PathPrimitive>(f.panel.items);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0]->points.size(), 4u);
  EXPECT_EQ(paths[0]->points[1].x, f.xOf(1));

  f.dots(pts, "#E64B35", 3, false);
  auto dots = all<CirclePrimitive>(f.panel.items);
  // The NaN point is skipped, and without a legend there are no other circles in the panel.
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(*dots[0]->fill, "#ffffff");
  EXPECT_EQ(dots[0]->width, 1.4);

  const double xs[] = {0, 5, 10}, lo[] = {0.1, 0.2, 0.3}, hi[] = {0.5, 0.6, 0.7};
  f.band(xs, lo, hi, "rgba(0,0,0,0.1)");
  paths = all<PathPrimitive>(f.panel.items);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths[1]->close);
  // Points 0 to 2 follow the upper curve, and point 3 turns back at the same x on the lower one.
  EXPECT_EQ(paths[1]->points[2].y, f.yOf(0.7));
  EXPECT_EQ(paths[1]->points[3].y, f.yOf(0.3));

  f.errorBar(5, 0.2, 0.8, "#E64B35", 4);
  auto shaded = linesStroked(f.panel.items, shadeColour("#E64B35", 0.22));
  ASSERT_EQ(shaded.size(), 3u);
  // The stem comes first, then the cap at lo, which is twice the half width of 4.
  EXPECT_EQ(shaded[1]->x2 - shaded[1]->x1, 8);

  f.vline(9.9, "#64748b", {5, 4}, "截止");  // too close to the right edge: label flips left
  auto cut = textsReading(f.panel.items, "截止");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0]->anchor, TextAnchor::End);
  f.hline(0.5, "#64748b", {5, 4}, "阈值");
  auto limit = textsReading(f.panel.items, "阈值")[0];
  EXPECT_EQ(limit->x, f.right - 4);
  // yOf(0.5) is exactly 112 here, so rounding changes nothing: the line lies at 112.5 and the
  // label's baseline 7 px above it.
  EXPECT_EQ(limit->y, f.yOf(0.5) + 0.5 - 7);
}

}  // namespace
}  // namespace tsy
