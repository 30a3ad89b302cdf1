/*
 * Frames flat-coloured panels and checks the outcome by positions and sizes, by pixels of the rgba
 * buffer and by text found in the SVG. Sizes that depend on text come from tagMetrics and real
 * measurement, so the tests follow the fonts in use; the plain numbers are mostly margins and line
 * steps worked out at scale 1. The Frame tests cover single figures, the Board tests row layout
 * and the shared tag, and the Handles test the way from a hit target to figure pixels.
 */
#include "render/frame/figure_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "render/frame/corner_tag.h"
#include "render/scene/font_lists.h"
#include "render/scene/scene_painter.h"
#include "render/surface/raster_surface.h"

namespace tsy {
namespace {

RasterPanel solid(std::string id, int w, int h, float r, float g, float b) {
  RasterPanel p;
  p.id = std::move(id);
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
  return p;
}

// The origin is left at its default, which the frame treats as simulated, so the tag argument is
// what keeps these figures valid.
FrameInput simulatedFigure(std::vector<Panel> panels, TagStyle tag = {}, Language lang = Language::Zh) {
  FrameInput input;
  input.panels = std::move(panels);
  input.info.lang = lang;
  input.tag = tag;
  input.svg = SvgMeta{"t", "d", {}};
  return input;
}

// Coordinates are truncated to whole pixels and not range-checked, so a test must stay inside the
// figure. Four bytes make a pixel; alpha is left out.
std::array<int, 3> pixel(const ComposedFigure& f, double x, double y) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x)) * 4;
  return {f.rgba[i], f.rgba[i + 1], f.rgba[i + 2]};
}

void expectNear(std::array<int, 3> actual, std::array<int, 3> expected, int tolerance, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

bool hasInk(const ComposedFigure& f, double x0, double y0, double x1, double y1) {
  for (double y = y0; y < y1; ++y) {
    for (double x = x0; x < x1; ++x) {
      if (pixel(f, x, y)[0] < 128) return true;
    }
  }
  return false;
}

struct Expected {
  double margin;
  TagMetrics tag;
  double panelsTop;
};

// Margin, tag and panel top of a one-panel figure at scale 1 (headline 15 px, footer gap
// round(0.6 m)), measured the way the frame measures.
Expected expectedFor(double panelW, double panelH, Language lang) {
  auto measuring = createSurface(8, 8);
  Expected e;
  e.margin = std::max({8.0, 24.0, roundHalfUp(0.025 * std::min(panelW, panelH))});
  // The frame takes the same reference: the shorter panel side, at most 420 at scale 1.
  e.tag = tagMetrics(*measuring, 1, tagText(lang), std::min(std::min(panelW, panelH), 420.0));
  // At a margin of 24 the tag strip starts at 11; 4 is its spare height and 8 the gap below it, so
  // the panels start at tag height + 23.
  e.panelsTop = std::max(8.0, roundHalfUp(0.45 * e.margin)) + e.tag.height + 4 + 8;
  return e;
}

// Bold 15 px is the headline font at scale 1 as long as 0.016 of the panels' width stays below
// that.
double headlineWidth(const std::string& text) {
  auto measuring = createSurface(8, 8);
  measuring->setFont(fontShorthand(700, 15, kCjkFontList));
  return measuring->measureText(text).width;
}

TEST(Frame, FooterStaysOneLineWhenItFits) {
  const ComposedFigure f = frame(simulatedFigure({solid("p", 400, 300, 1, 0, 0)}));
  const Expected e = expectedFor(400, 300, Language::Zh);
  // Makes sure the fonts in use really give the one-line case before its numbers are checked.
  ASSERT_LT(headlineWidth("模拟数据，非实验结果 · SIMULATED"), 400);
  EXPECT_EQ(f.width, 400 + 2 * 24);
  // Below the panel come the gap round(14.4) = 14, one headline step round(21.75) = 22 and the
  // bottom space round(16.8) = 17.
  EXPECT_EQ(f.height, e.panelsTop + 300 + 14 + 22 + 17);
  ASSERT_TRUE(f.svg.has_value());
  // The angle brackets in the search text demand a complete text element, so a split headline
  // wouldn't match.
  EXPECT_NE(f.svg->find(">模拟数据，非实验结果 · SIMULATED</text>"), std::string::npos);
  EXPECT_NE(f.svg->find(">模拟 SIM</text>"), std::string::npos);
}

TEST(Frame, FooterSplitsAtTheSeparatorWhenItDoesNotFit) {
  const ComposedFigure f = frame(simulatedFigure({solid("p", 60, 40, 0, 0, 1)}));
  const Expected e = expectedFor(60, 40, Language::Zh);
  // With a 60 px panel the text sets the width, by the longer half of the statement or by the tag
  // with its 8 px.
  const double content = std::max({60.0, headlineWidth("模拟数据，非实验结果"), e.tag.width + 8});
  EXPECT_EQ(f.width, roundHalfUp(content + 2 * 24));  // the surface rounds a fractional width
  EXPECT_EQ(f.height, e.panelsTop + 40 + 14 + 2 * 22 + 17);
  EXPECT_EQ(f.svg->find(">模拟数据，非实验结果 · SIMULATED</text>"), std::string::npos);
  EXPECT_NE(f.svg->find(">模拟数据，非实验结果</text>"), std::string::npos);
  EXPECT_NE(f.svg->find(">SIMULATED</text>"), std::string::npos);
  // Ink in both line bands of the footer.
  const double footerTop = e.panelsTop + 40 + 14;
  EXPECT_TRUE(hasInk(f, 24, footerTop, 24 + 60, footerTop + 22));
  EXPECT_TRUE(hasInk(f, 24, footerTop + 22, 24 + 60, footerTop + 44));
}

TEST(Frame, EnglishFiguresUseTheEnglishStatementAndTag) {
  const ComposedFigure f = frame(simulatedFigure({solid("p", 700, 300, 1, 1, 1)}, {}, Language::En));
  EXPECT_NE(f.svg->find(">Simulated data, not experimental results · SIMULATED</text>"), std::string::npos);
  EXPECT_NE(f.svg->find(">SIMULATED</text>"), std::string::npos);  // the tag
  // The Chinese statement and the Chinese tag both contain this word, so one search rules out
  // both.
  EXPECT_EQ(f.svg->find("模拟"), std::string::npos);
}

TEST(Frame, PanelsSeparatorAndBorderArePaintedWhereTheLayoutSays) {
  const ComposedFigure f = frame(simulatedFigure({solid("p", 400, 300, 1, 0, 0)}));
  const Expected e = expectedFor(400, 300, Language::Zh);
  ASSERT_EQ(f.panelRects.size(), 1u);
  EXPECT_EQ(f.panelRects[0].x, 24);
  EXPECT_EQ(f.panelRects[0].y, e.panelsTop);
  expectNear(pixel(f, 24, e.panelsTop), {255, 0, 0}, 0, "first panel pixel");
  expectNear(pixel(f, 24 + 399, e.panelsTop + 299), {255, 0, 0}, 0, "last panel pixel");
  // The hairline lies outside the panel rectangle: the panel starts at x 24 and this is 23.
  expectNear(pixel(f, 23, e.panelsTop + 150), {166, 166, 166}, 2, "hairline border");
  expectNear(pixel(f, 10, e.panelsTop + 150), {255, 255, 255}, 0, "margin");
  // The separator sits round(0.45 * 14) = 6 px above the end of the 14 px gap. Black at 0.3 over
  // white gives 255 * 0.7, about 178.
  const double separator = e.panelsTop + 300 + 14 - 6;
  expectNear(pixel(f, 200, separator), {178, 178, 178}, 2, "separator");
  expectNear(pixel(f, 200, separator - 1), {255, 255, 255}, 0, "above the separator");
  // Black at 0.18 over white gives 255 * 0.82, about 209, on both outermost columns.
  expectNear(pixel(f, 0, 200), {209, 209, 209}, 2, "figure border");
  expectNear(pixel(f, f.width - 1, 200), {209, 209, 209}, 2, "figure border");
}

TEST(Frame, VectorPanelsAreScaled) {
  VectorPanel chart;
  chart.id = "chart";
  chart.width = 100;
  chart.height = 50;
  chart.items = {RectPrimitive{0, 0, 100, 50, "#0000ff", std::nullopt, 1}};
  FrameInput input = simulatedFigure({chart});
  input.scale = 2;
  input.svg.reset();
  const ComposedFigure f = frame(input);
  ASSERT_EQ(f.panelRects.size(), 1u);
  EXPECT_EQ(f.panelRects[0].width, 200);
  EXPECT_EQ(f.panelRects[0].height, 100);
  // Centred in the content width (the headline is wider) after the margin round(24 x 2).
  EXPECT_EQ(f.panelRects[0].x, 48 + std::floor((f.width - 96 - 200) / 2));
  expectNear(pixel(f, 48 + 199, f.panelRects[0].y + 99), {0, 0, 255}, 0, "scaled panel corner");
  EXPECT_FALSE(f.svg.has_value());
}

TEST(Frame, TagSitsInTheChosenCornerWithTheChosenTone) {
  struct Case {
    TagStyle style;
    std::array<int, 3> fill;  // the box colour over white
  };
  // Each fill is the tag's translucent box colour over white. The red channel of the dark one is
  // 38 * 0.82 + 255 * 0.18 = 77, of the light one 232 * 0.96 + 255 * 0.04 = 233.
  const Case cases[] = {
      {{TagCorner::TopRight, TagTone::Dark}, {77, 80, 85}},
      {{TagCorner::TopLeft, TagTone::Dark}, {77, 80, 85}},
      {{TagCorner::TopRight, TagTone::Light}, {233, 236, 241}},
      {{TagCorner::TopLeft, TagTone::Light}, {233, 236, 241}},
  };
  const Expected e = expectedFor(400, 300, Language::Zh);
  for (const Case& c : cases) {
    const ComposedFigure f = frame(simulatedFigure({solid("p", 400, 300, 1, 1, 1)}, c.style));
    ASSERT_EQ(f.tags.size(), 1u);
    EXPECT_EQ(f.tags[0].style, "corner");
    EXPECT_EQ(f.tags[0].fontPx, e.tag.fontPx);
    EXPECT_DOUBLE_EQ(f.tags[0].requiredHeightPx, 9);
    ASSERT_EQ(f.tagRects.size(), 1u);
    const FigureRect area = f.tagRects[0];
    // The margin of 24 sets the strip: x is round(15.6) = 16, y is round(10.8) = 11, and the width
    // is the 448 px canvas less 16 on each side.
    EXPECT_EQ(area, (FigureRect{16, 11, 448 - 32, e.tag.height + 4}));
    // This repeats drawTag's inset, where 6 is round(0.02 * 300). The strip is only 4 px taller
    // than the tag, so iy comes out as 2.
    const double ix = std::max(1.0, std::min(std::floor((area.width - e.tag.width) / 2), 6.0));
    const double iy = std::max(1.0, std::min(std::floor((area.height - e.tag.height) / 2), 6.0));
    const bool left = c.style.corner == TagCorner::TopLeft;
    const double boxX = left ? area.x + ix : area.x + ix + (area.width - 2 * ix - e.tag.width);
    const double boxY = area.y + iy;
    const char* where = left ? "top left" : "top right";
    expectNear(pixel(f, boxX + 2, boxY + 2), c.fill, 2, where);
    expectNear(pixel(f, boxX + e.tag.width - 3, boxY + e.tag.height - 3), c.fill, 2, where);
    // The other corner stays white.
    const double otherX = left ? area.x + area.width - ix - 3 : area.x + ix + 2;
    expectNear(pixel(f, otherX, boxY + 2), {255, 255, 255}, 0, where);
    // The text is drawn inside the box in the tone's text colour (white or near-black).
    bool lightInk = false, darkInk = false;
    // The paddings are skipped so that the box outline can't count as ink.
    for (double y = boxY + e.tag.padY; y < boxY + e.tag.height - e.tag.padY; ++y) {
      for (double x = boxX + e.tag.padX; x < boxX + e.tag.width - e.tag.padX; ++x) {
        lightInk = lightInk || pixel(f, x, y)[0] > 200;
        darkInk = darkInk || pixel(f, x, y)[0] < 60;
      }
    }
    EXPECT_TRUE(c.style.tone == TagTone::Dark ? lightInk : darkInk) << where;
  }
}

TEST(Frame, TagTextIsCentredInItsBoxAfterAStackLayout) {
  // Stack side labels leave the surface on a middle baseline; the tag must not inherit it.
  RasterPanel strip = solid("s", 180, 40, 0.8f, 0.8f, 0.8f);
  strip.side = RasterSide{"GAPDH", "37 kDa", {{5, "40"}}};
  StackLayout stack;
  stack.columnCenters = {30, 90, 150};
  FrameInput input = simulatedFigure({strip}, {}, Language::En);
  input.layout = stack;
  const ComposedFigure f = frame(input);
  const FigureRect area = f.tagRects.at(0);
  // Finds the box and its text from the pixels alone, with -1 for not found yet. This needs the
  // dark tone: its fill of about 77 is under the 120 limit for box pixels, and its white text is
  // over the 200 limit for ink.
  int boxTop = -1, boxBottom = -1, inkTop = -1, inkBottom = -1;
  for (double y = area.y; y < area.y + area.height; ++y) {
    // Light text pixels count only between the row's first and last box pixels.
    double first = -1, last = -1;
    for (double x = area.x; x < area.x + area.width; ++x) {
      if (pixel(f, x, y)[0] < 120) {
        if (first < 0) first = x;
        last = x;
      }
    }
    const bool box = first >= 0;
    bool ink = false;
    for (double x = first + 1; box && x < last; ++x) ink = ink || pixel(f, x, y)[0] > 200;
    if (box) {
      if (boxTop < 0) boxTop = static_cast<int>(y);
      boxBottom = static_cast<int>(y);
    }
    if (box && ink && y > boxTop + 1) {
      if (inkTop < 0) inkTop = static_cast<int>(y);
      inkBottom = static_cast<int>(y);
    }
  }
  ASSERT_GE(inkTop, 0);
  // The space above the ink and the space below it may differ by 3 px at most. Text placed on a
  // middle baseline would sit lower in the box.
  EXPECT_NEAR(inkTop - boxTop, boxBottom - inkBottom, 3);
}

TEST(Frame, SimulatedFigureWithoutTagIsRefused) {
  FrameInput input = simulatedFigure({solid("p", 40, 40, 1, 1, 1)});
  input.tag.reset();
  try {
    frame(input);
    FAIL() << "a simulated figure without its tag was framed";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "every simulated figure must carry its top-corner tag");
  }
  FrameInput empty = simulatedFigure({});
  // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the failure.
  EXPECT_THROW(
      {
        try {
          frame(empty);
        } catch (const Failure& failure) {
          EXPECT_STREQ(failure.what(), "a figure needs at least one panel");
          throw;
        }
      },
      Failure);
}

TEST(Frame, MeasuredFigureStatesSourceAndProcessingWithoutTag) {
  FrameInput input;
  input.panels = {solid("p", 300, 200, 1, 1, 1)};
  input.origin = FrameOrigin::Measured;
  // The record's own language picks the footer text, so Zh is set here and not in input.info.
  input.record = MeasuredRecord{"blot.tif", std::nullopt, 3, 2, Language::Zh};
  input.svg = SvgMeta{};
  const ComposedFigure f = frame(input);
  EXPECT_TRUE(f.tags.empty());
  EXPECT_TRUE(f.tagRects.empty());
  EXPECT_EQ(f.panelRects[0].y, 24);  // the panels start at the margin
  EXPECT_NE(f.svg->find(">实测数据分析</text>"), std::string::npos);
  // Both details share one line because they fit the 300 px content, and the double-spaced bar
  // joins them.
  EXPECT_NE(f.svg->find(">原件 blot.tif  |  处理 3 步，排除 2 个值</text>"), std::string::npos);

  EXPECT_EQ(measuredDetails({"a.csv", std::nullopt, 0, 0, Language::En}),
            (std::vector<std::string>{"Source a.csv", "No processing"}));
  EXPECT_EQ(measuredDetails({"a.csv", std::nullopt, 2, 0, Language::En}),
            (std::vector<std::string>{"Source a.csv", "Processing steps: 2"}));
  // The free text takes the place of the 2 steps and the 1 exclusion.
  EXPECT_EQ(measuredDetails({"a.csv", "log2, median", 2, 1, Language::Zh}),
            (std::vector<std::string>{"原件 a.csv", "log2, median"}));
}

// Only simulated tiles get a tag. The single panel is named "p", which gives board ids such as
// "A:p".
Tile tile(std::string label, int w, int h, double span, FrameOrigin origin = FrameOrigin::Simulated) {
  Tile t;
  t.label = std::move(label);
  t.span = span;
  t.input.panels = {solid("p", w, h, 0.5f, 0.5f, 0.5f)};
  t.input.origin = origin;
  if (origin == FrameOrigin::Simulated) t.input.tag = TagStyle{};
  t.line = "line";
  return t;
}

TEST(Board, RowsFillInTileOrderAndPanelIdsCarryTheTileLabel) {
  BoardInput input;
  // Spans 2, 1, 1, 2 force a row break before B and before D; C still fits beside B, as 1 + 1 = 2.
  input.tiles = {tile("A", 200, 100, 2), tile("B", 80, 60, 1), tile("C", 90, 50, 1), tile("D", 70, 40, 2)};
  input.columns = 2;
  input.svg = SvgMeta{};
  const ComposedFigure f = composeBoard(input);
  ASSERT_EQ(f.tileRects.size(), 4u);
  // Rows [A], [B, C], [D]: gap 28, label band 30.
  const double top = f.tileRects[0].y;
  EXPECT_EQ(f.tileRects[0].x, f.tileRects[1].x);
  EXPECT_EQ(f.tileRects[1].y, top + 100 + 30 + 28);
  EXPECT_EQ(f.tileRects[2].y, f.tileRects[1].y);
  EXPECT_EQ(f.tileRects[2].x, f.tileRects[1].x + 80 + 28);
  // The row of B and C takes the height of its taller tile, B with 60, plus 30 for the labels; the
  // gap of 28 follows.
  EXPECT_EQ(f.tileRects[3].y, f.tileRects[1].y + 60 + 30 + 28);
  EXPECT_EQ(f.tileRects[0].height, 130);
  ASSERT_EQ(f.panelRects.size(), 4u);
  EXPECT_EQ(f.panelRects[2].id, "C:p");
  EXPECT_EQ(f.panelRects[2].y, f.tileRects[2].y + 30);
  expectNear(pixel(f, f.panelRects[2].x + 5, f.panelRects[2].y + 5), {128, 128, 128}, 0, "tile C");
  EXPECT_EQ(f.simulated, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(f.tags.size(), 1u);
  EXPECT_NE(f.svg->find(">模拟面板：A、B、C、D</text>"), std::string::npos);
}

TEST(Board, OnlyMeasuredTilesHaveNoTag) {
  BoardInput input;
  input.tiles = {tile("A", 100, 80, 1, FrameOrigin::Measured), tile("B", 100, 80, 1, FrameOrigin::Measured)};
  input.tiles[1].line = "lanes.png";
  input.lang = Language::En;
  input.svg = SvgMeta{};
  const ComposedFigure f = composeBoard(input);
  EXPECT_TRUE(f.tags.empty());
  EXPECT_TRUE(f.simulated.empty());
  EXPECT_NE(f.svg->find(">Analysis of measured data</text>"), std::string::npos);
  // Searched without brackets, since the tiles' own details may follow on the same line of text.
  EXPECT_NE(f.svg->find("Panels A, B are all measured data"), std::string::npos);
  EXPECT_NE(f.svg->find("B\u3000lanes.png"), std::string::npos);
}

TEST(Board, MixedBoardTakesTheFirstSimulatedTilesTagOrRefuses) {
  BoardInput input;
  input.tiles = {tile("A", 100, 80, 1, FrameOrigin::Measured), tile("B", 100, 80, 1)};
  input.tiles[1].input.tag = TagStyle{TagCorner::TopLeft, TagTone::Light};
  input.svg = SvgMeta{};
  const ComposedFigure f = composeBoard(input);
  ASSERT_EQ(f.tags.size(), 1u);
  EXPECT_EQ(f.simulated, (std::vector<std::string>{"B"}));
  // The order is simulated labels, measured labels, then a detail for each measured tile; B's line
  // isn't shown because B is simulated.
  EXPECT_NE(f.svg->find(">模拟面板：B  |  实测面板：A  |  A\u3000line</text>"), std::string::npos);

  // With no tag on the board or on a simulated tile, the figure is drawn without one and compose
  // throws at its count.
  input.tiles[1].input.tag.reset();
  EXPECT_THROW(composeBoard(input), Failure);
  input.tiles = {};
  EXPECT_THROW(composeBoard(input), Failure);
  input.tiles = {tile("A", 10, 10, 1)};
  input.tiles[0].input.panels.clear();
  EXPECT_THROW(composeBoard(input), Failure);
}

TEST(Handles, MapHitTargetsIntoTileBOfABoard) {
  VectorPanel chart;
  chart.id = "chart";
  chart.width = 100;
  chart.height = 80;
  RenderResult annotated;
  annotated.panels = {chart};
  HitGroup group;
  group.panelId = "chart";
  group.axis = {70, 10, 0, 5, false};
  group.factor = 1000;
  group.targets = {{HitKind::Mean, 1, -1, 20, 30, 4, 3, 2500, true}};
  // The second group names a panel that has no rectangle, so it must yield no handle; its factor
  // of 0 is never reached.
  annotated.hits = {group, HitGroup{"missing", {}, {HitTarget{}}, 0}};

  BoardInput input;
  input.columns = 1;
  input.scale = 1.5;
  input.tiles = {tile("A", 60, 40, 1), tile("B", 1, 1, 1)};
  input.tiles[1].input.panels = annotated.panels;
  const ComposedFigure f = composeBoard(input);
  // The board names the panel "B:chart" while the hit group says "chart"; with the prefix left on,
  // nothing would match.
  const std::vector<PanelRect> rects = tilePanelRects(f, "B");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].id, "chart");
  const std::vector<Handle> out = handles(annotated, rects, 1.5);
  ASSERT_EQ(out.size(), 1u);
  // Positions and radii are multiplied by 1.5, but only positions are offset by the panel: x 20
  // becomes 30, y 30 becomes 45, and the radius 4 becomes 6.
  EXPECT_EQ(out[0].x, rects[0].x + 30);
  EXPECT_EQ(out[0].y, rects[0].y + 45);
  EXPECT_EQ(out[0].rx, 6);
  EXPECT_EQ(out[0].ry, 4.5);
  EXPECT_EQ(out[0].value, 2.5);
  EXPECT_EQ(out[0].factor, 1000);
  EXPECT_TRUE(out[0].locked);
  // The axis ends scale like the target, 70 to 105 and 10 to 15, while the axis value 5 is copied
  // unchanged.
  EXPECT_EQ(out[0].axis.y0, rects[0].y + 105);
  EXPECT_EQ(out[0].axis.y1, rects[0].y + 15);
  EXPECT_EQ(out[0].axis.v1, 5);
}

}  // namespace
}  // namespace tsy
