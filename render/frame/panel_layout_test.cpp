/*
 * Checks the size and position of laid-out panels, the wrapping of text items and the corner tag
 * against numbers worked out by hand. The layout tests run in two steps: a layout function turns
 * panels and a scale into a result with its sizes, then draw places that result on a FakeSurface,
 * which keeps its calls as strings, and fills a FrameCollector with the panel rectangles. Text is
 * 6 px per character on the fake surface, so expected widths are character counts times 6. The
 * stack tests measure on one surface and draw on another.
 */
#include "render/frame/panel_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/frame/corner_tag.h"
#include "render/scene/test_surface.h"

namespace tsy {
namespace {

using testing::FakeSurface;

// Builds a mid-grey panel with three floats per pixel, so rgb holds w * h * 3 values and agrees
// with the stated size.
RasterPanel raster(std::string id, int w, int h) {
  RasterPanel p;
  p.id = std::move(id);
  p.width = w;
  p.height = h;
  p.rgb.assign(static_cast<std::size_t>(w * h * 3), 0.5f);
  return p;
}

// Leaving out the title gives an untitled panel, which the grid test uses to show when the title
// band disappears.
VectorPanel vector(std::string id, double w, double h, std::string title = "") {
  VectorPanel p;
  p.id = std::move(id);
  p.title = std::move(title);
  p.width = w;
  p.height = h;
  return p;
}

// Matches the whole recorded string, so expected coordinates must be formatted as the surface
// formats them; testing::num does that for computed values.
bool logged(const FakeSurface& s, const std::string& call) {
  return std::find(s.calls.begin(), s.calls.end(), call) != s.calls.end();
}

TEST(GridLayout, CellsTakeTheWidestColumnAndTallestRow) {
  // Scale 1.5: gap 24, title font 20 (19.5 rounds up), title band 34.
  const std::vector<Panel> panels = {vector("a", 100, 40, "Alpha"), raster("b", 60, 90), vector("c", 10.2, 10)};
  const LaidOutPanels laid = gridLayout(panels, 1.5, GridLayout{2});
  // Vector panels grow with the scale and rasters keep their pixel size: column 0 is max(150, 15)
  // = 150 wide, column 1 stays 60.
  EXPECT_EQ(laid.width, 150 + 24 + 60);
  EXPECT_EQ(laid.panelsHeight, 90 + 24 + 15);
  // The second row holds just the untitled panel "c" and still gets a title band, so one title in
  // the grid gives both rows a band of 34.
  EXPECT_EQ(laid.height, laid.panelsHeight + 2 * 34);

  FakeSurface surface(400, 400);
  FrameCollector collector;
  laid.draw(surface, 10, 20, collector);
  ASSERT_EQ(collector.panelRects.size(), 3u);
  EXPECT_EQ(collector.panelRects[0].x, 10);
  EXPECT_EQ(collector.panelRects[0].y, 20 + 34);
  EXPECT_EQ(collector.panelRects[1].x, 10 + 150 + 24);
  // Down to the second row: origin 20, band 34, tallest panel 90, gap 24 and band 34 give y = 202.
  EXPECT_EQ(collector.panelRects[2].y, 20 + 34 + 90 + 24 + 34);
  EXPECT_EQ(collector.panelRects[2].width, 15);  // round(10.2 * 1.5)
  // The title is squeezed to the column width less 4, its baseline round(1.15 f) into the band.
  EXPECT_TRUE(logged(surface, "fillText Alpha 10 43 146"));

  // Without a grid layout the grid has 3 columns, and without titles no title band.
  const std::vector<Panel> untitled = {raster("a", 10, 10), raster("b", 10, 10), raster("c", 10, 10),
                                       raster("d", 10, 10)};
  // Four panels in 3 columns make two rows; at scale 1 the gap is 16, so the grid is 62 x 36.
  const LaidOutPanels three = gridLayout(untitled, 1, std::nullopt);
  EXPECT_EQ(three.width, 3 * 10 + 2 * 16);
  EXPECT_EQ(three.height, 2 * 10 + 16);
}

// Shared stack fixture with three lanes 20 px apart; the caller supplies the lane labels, whose
// widths decide whether they stay level or turn.
StackLayout lanes(std::vector<std::string> labels) {
  StackLayout layout;
  layout.title = "Blot";
  layout.columnCenters = {10, 30, 50};
  layout.columnLabels = std::move(labels);
  // Lane indices run from 0 to 2, so the second bracket ends past the last lane; the third spans a
  // single lane and has no label.
  layout.brackets = {{0, 1, "24 h"}, {1, 5, "out of range"}, {0, 0, ""}};
  // The second matrix row has no name and no cell text; the expected header height below counts
  // one matrix row, so this one takes no space.
  layout.matrix = {{"Drug", {"-", "+", "+"}}, {"", {"", "", ""}}};
  return layout;
}

TEST(StackLayout, NarrowLabelsStayLevelAndTheHeaderAddsUp) {
  RasterPanel strip = raster("s1", 60, 20);
  // The strip is 20 px high. Tick 35 is 2 px from tick 40 and so too close, tick 25 is 16 px away
  // and fits, and tick 15 at y = 25 lies outside.
  strip.side = RasterSide{"GAPDH", "37 kDa", {{2, "40"}, {4, "35"}, {18, "25"}, {25, "15"}}};
  const std::vector<Panel> panels = {strip, raster("s2", 60, 10)};
  FakeSurface measuring(8, 8);
  const StackLayout layout = lanes({"A", "B", ""});
  const LaidOutPanels laid = stackLayout(panels, 1, layout, measuring);
  // Label 13, tick 11, title 15, side gap 8, tick length 5, strip gap 5 (6 px per character).
  const double left = (5 * 6 + 8) + (2 * 6 + 5 + 4);  // "GAPDH" is the widest left text
  // "37 kDa" has 6 characters, so the right side needs 36 px plus the side gap of 8.
  const double right = 6 * 6 + 8;
  EXPECT_EQ(laid.width, left + 60 + right);
  // The parts add up to 100, which is also the y of the first strip. Two strips of 20 and 10 with
  // a gap of 5 bring the total height to 135.
  const double header = 26 /*title*/ + 26 /*brackets*/ + 20 /*labels*/ + (20 + 4) /*one matrix row*/ + 4;
  EXPECT_EQ(laid.height, header + 20 + 5 + 10);
  EXPECT_EQ(laid.panelsWidth, 60);

  FakeSurface surface(300, 300);
  FrameCollector collector;
  laid.draw(surface, 0, 0, collector);
  ASSERT_EQ(collector.panelRects.size(), 2u);
  EXPECT_EQ(collector.panelRects[0].x, left);
  EXPECT_EQ(collector.panelRects[0].y, header);
  // Lane centres are relative to the panel, so the left margin of 59 is added: lane A is drawn at
  // x = 69.
  EXPECT_TRUE(logged(surface, "fillText A " + testing::num(left + 10) + " 66"));
  EXPECT_TRUE(logged(surface, "fillText \u2212 " + testing::num(left + 10) + " 86"));  // "-" is a minus sign
  // The bracket label sits midway between lanes 0 and 1, at (10 + 30) / 2 = 20 from the panel
  // edge.
  EXPECT_TRUE(logged(surface, "fillText 24 h " + testing::num(left + 20) + " 40"));
  EXPECT_FALSE(logged(surface, "fillText out of range " + testing::num(left + 30) + " 40"));
  // Tick labels closer than 1.05 x 11 px are skipped; ticks outside the strip are not drawn.
  EXPECT_TRUE(logged(surface, "fillText 40 " + testing::num(left - 7) + " " + testing::num(header + 2.5)));
  EXPECT_FALSE(logged(surface, "fillText 35 " + testing::num(left - 7) + " " + testing::num(header + 4.5)));
  EXPECT_TRUE(logged(surface, "fillText 25 " + testing::num(left - 7) + " " + testing::num(header + 18.5)));
  // Searches by prefix instead of a full string, so a label 15 at whatever position would be
  // counted.
  EXPECT_EQ(std::count_if(surface.calls.begin(), surface.calls.end(),
                          [](const std::string& c) { return c.rfind("fillText 15 ", 0) == 0; }),
            0);
  // Labels of 6 px fit the 20 px lane spacing, so nothing on the surface may be rotated.
  EXPECT_FALSE(std::any_of(surface.calls.begin(), surface.calls.end(),
                           [](const std::string& c) { return c.rfind("rotate", 0) == 0; }));
}

TEST(StackLayout, WideLabelsTurnAndWidenTheRightSide) {
  const std::vector<Panel> panels = {raster("s", 60, 20)};
  FakeSurface measuring(8, 8);
  StackLayout layout = lanes({"Control", "Treated", "Vehicle"});  // 42 px > 0.92 x 20
  // With title, brackets and matrix gone, the label band and its 4 px gap are all that stands
  // above the strip.
  layout.title.reset();
  layout.brackets.clear();
  layout.matrix.clear();
  const LaidOutPanels laid = stackLayout(panels, 1, layout, measuring);
  // A label turned by 45 degrees rises 42 * 0.7071 = 29.7 px; with the 13 px font that rounds up
  // to a band of 43.
  const double band = std::ceil(42 * 0.7071 + 13);
  EXPECT_EQ(laid.height, band + 4 + 20);
  // The last label starts at lane centre 50 and reaches 92.7, which is 32.7 beyond the 60 px
  // panel, so the total width grows by that amount.
  EXPECT_DOUBLE_EQ(laid.width, 60 + (50 + 42 * 0.7071 + 13 - 60));
  FakeSurface surface(300, 300);
  FrameCollector collector;
  laid.draw(surface, 0, 0, collector);
  EXPECT_TRUE(logged(surface, "rotate " + testing::num(-std::numbers::pi / 4)));
  // The text origin moves to x = 10 - 2.6 = 7.4 and y = 43 - 4 = 39 before the label is drawn.
  EXPECT_TRUE(logged(surface, "translate " + testing::num(10 - 0.2 * 13) + " " + testing::num(band - 4)));
}

TEST(LayoutChoice, StackOnlyWhenEveryPanelIsRaster) {
  FakeSurface measuring(8, 8);
  // One vector panel among the rasters is enough to make the requested stack fall back to a grid.
  const std::vector<Panel> mixed = {raster("a", 10, 10), vector("b", 10, 10)};
  const std::optional<PanelLayout> stack = StackLayout{};
  // A grid of 3 (two panels side by side) rather than strips on top of each other.
  EXPECT_EQ(layoutPanels(mixed, stack, 1, measuring).width, 10 + 16 + 10);
  const std::vector<Panel> strips = {raster("a", 10, 10), raster("b", 10, 10)};
  EXPECT_EQ(layoutPanels(strips, stack, 1, measuring).height, 10 + 5 + 10);
}

TEST(Wrap, JoinsWholeItemsWhileTheyFit) {
  FakeSurface surface(8, 8);
  // "aaaa | bbbb" is 11 characters or 66 px, exactly the limit, so a line may fill the width
  // completely; adding " | cc" would need 96.
  EXPECT_EQ(wrapItems(surface, {"aaaa", "bbbb", "cc"}, " | ", 66), (std::vector<std::string>{"aaaa | bbbb", "cc"}));
  // The first item needs 78 px against a limit of 30 and still stays in one piece on its own line:
  // items are never cut here.
  EXPECT_EQ(wrapItems(surface, {"much too long", "x"}, " | ", 30), (std::vector<std::string>{"much too long", "x"}));
  EXPECT_TRUE(wrapItems(surface, {}, " | ", 30).empty());
}

TEST(CornerTag, MetricsGrowTheFontUntilTheInkIsTallEnough) {
  FakeSurface surface(8, 8);  // ink height is always 10 px here
  const TagMetrics fits = tagMetrics(surface, 1, kTagTextZh, 240);
  EXPECT_EQ(fits.fontPx, 12);  // ceil(0.035 x 240 / 0.72)
  EXPECT_EQ(fits.padX, 7);
  EXPECT_EQ(fits.padY, 5);
  // Six characters of 6 px plus 7 px of padding on both sides give 50; the height is 10 px of ink
  // plus twice 5.
  EXPECT_EQ(fits.width, 6 * 6 + 14);
  EXPECT_EQ(fits.height, 20);
  EXPECT_DOUBLE_EQ(fits.requiredHeight, 7.2);
  // Ink that never reaches 1.15 x 12 px: 64 steps and no more.
  EXPECT_EQ(tagMetrics(surface, 1, kTagTextZh, 400).fontPx, 20 + 64);
  // The height alone would ask for ceil(0.035 x 100 / 0.72) = 5 px, so the minimum decides.
  EXPECT_EQ(tagMetrics(surface, 2, kTagTextEn, 100).fontPx, 22);  // the minimum at scale 2
}

// Pins the fallbacks for request strings: "bl" keeps its left side but moves to the top, while
// unknown, empty or differently cased values become top right and dark. Matching is
// case-sensitive, as "TL" with "Light" shows.
TEST(CornerTag, RequestValuesNormalise) {
  struct Case {
    const char* corner;
    const char* tone;
    TagStyle expected;
  };
  const Case cases[] = {
      {"tl", "light", {TagCorner::TopLeft, TagTone::Light}},
      {"bl", "dark", {TagCorner::TopLeft, TagTone::Dark}},
      {"br", "grey", {TagCorner::TopRight, TagTone::Dark}},
      {"", "", {TagCorner::TopRight, TagTone::Dark}},
      {"TL", "Light", {TagCorner::TopRight, TagTone::Dark}},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseTagStyle(c.corner, c.tone), c.expected) << c.corner << c.tone;
}

}  // namespace
}  // namespace tsy
