/*
 * Checks what buildGroupChart puts into its scene, hit targets, axis record and notes, and checks
 * bracketLevels on its own. The chart tests fill a GroupChartOptions, build the chart and pick
 * primitives out of the scene by type, colour or text. Many expected positions are worked out
 * again from the plot rectangle and axis record by yOf, slotOf and centreOf, so a change of layout
 * constants has to be made here too. Several tests index primitives directly and so also fix the
 * drawing order.
 */
#include "render/chart/group_chart.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/text/number_text.h"
#include "render/chart/chart_test_support.h"
#include "render/chart/colour_mix.h"
#include "render/chart/palettes.h"

namespace tsy {
namespace {

using testing::all;
using testing::estimateWidth;
using testing::linesStroked;
using testing::textsReading;

// Margins and label positions below, such as 132 px for eleven wide characters, hold for this
// measure and would shift with another.
const TextWidth kEstimate = estimateWidth;

// Group i holds m values 10 + i + (j mod 7), coloured from the classic palette.
std::vector<ChartGroup> groupsOf(std::size_t count, std::size_t m) {
  std::vector<ChartGroup> groups;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<double> values;
    for (std::size_t j = 0; j < m; ++j) values.push_back(10 + double(i) + double(j % 7));
    groups.push_back(summarisedGroup("G" + std::to_string(i + 1), values, paletteColour("classic", i)));
  }
  return groups;
}

// Panel y of a value from the chart's own axis record (linear axes).
double yOf(const GroupChart& c, double v) {
  // Panel y grows downwards: v0 maps to y0 at the plot bottom and v1 to y1 at the top. With an
  // axis of 0 to 40 and a plot 250 px high, a value of 10 sits 62.5 px above y0.
  return c.axis.y0 - (v - c.axis.v0) / (c.axis.v1 - c.axis.v0) * (c.axis.y0 - c.axis.y1);
}

// Width in px that one group takes along x, narrowing in steps as groups are added. Rainclouds get
// wider slots, since the cloud and its points stand side by side.
double slotOf(std::size_t n, bool raincloud = false) {
  if (raincloud) return n <= 3 ? 92 : n <= 5 ? 78 : n <= 8 ? 64 : n <= 12 ? 54 : 48;
  return n <= 3 ? 78 : n <= 5 ? 66 : n <= 8 ? 56 : n <= 12 ? 50 : 44;
}

// Slots start 8 px inside the plot: the middle one of three is centred at 8 + 78 * 1.5 = 125 px,
// half of the 250 px width.
double centreOf(const GroupChart& c, std::size_t i, double slot) { return c.panel.plot.x + 8 + slot * (i + 0.5); }

std::size_t countHits(const GroupChart& c, HitKind kind) {
  return std::size_t(std::count_if(c.hits.begin(), c.hits.end(), [&](const HitTarget& t) { return t.kind == kind; }));
}

std::vector<const PathPrimitive*> closedPaths(const Scene& s) {
  std::vector<const PathPrimitive*> out;
  for (auto* p : all<PathPrimitive>(s))
    if (p->close) out.push_back(p);
  return out;
}

// Rects other than the white background.
std::vector<const RectPrimitive*> markRects(const Scene& s) {
  auto rects = all<RectPrimitive>(s);
  // Relies on the background being the first rect and on there being one, since erasing from an
  // empty vector is undefined.
  rects.erase(rects.begin());
  return rects;
}

// Group counts are chosen where the layout changes: one group hits the 150 px minimum width, two
// is the count at which paired lines appear, and sixteen brings the narrowest slots, the smaller
// points and a second round through the eight classic colours.
TEST(GroupChart, EveryKindForOneTwoThreeAndSixteenGroups) {
  const std::size_t m = 12;
  for (GroupChartKind kind : {GroupChartKind::Bar, GroupChartKind::Box, GroupChartKind::Violin,
                              GroupChartKind::Raincloud, GroupChartKind::Dots, GroupChartKind::Paired,
                              GroupChartKind::Stack}) {
    for (std::size_t n : {1u, 2u, 3u, 16u}) {
      SCOPED_TRACE("kind " + std::to_string(int(kind)) + ", groups " + std::to_string(n));
      GroupChartOptions o;
      o.kind = kind;
      o.groups = groupsOf(n, m);
      if (kind == GroupChartKind::Stack) {
        o.partNames = {"A", "B", "C"};
        o.partColors = {"#E64B35", "#4DBBD5", "#00A087"};
        for (ChartGroup& g : o.groups) g.parts = {50, 30, 20};
      }
      GroupChart c = buildGroupChart("chart", o, kEstimate);  // "chart" draws as prism
      const Scene& s = c.panel.items;
      const bool rain = kind == GroupChartKind::Raincloud;
      const double slot = slotOf(n, rain);
      const double w = slot * 0.58;
      // One group needs 78 + 16 = 94 px and is raised to 150; sixteen need 44 * 16 + 16 = 720.
      EXPECT_EQ(c.panel.plot.width, std::max(150.0, slot * n + 16));
      EXPECT_EQ(c.panel.plot.height, 250);
      EXPECT_EQ(c.panel.height, c.panel.plot.y + 250 + 29);
      EXPECT_TRUE(testing::allFinite(s));
      // With sixteen groups G1 is also the start of G10 to G16, so a count of one relies on
      // textsReading matching whole strings.
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(textsReading(s, "G" + std::to_string(i + 1)).size(), 1u);

      const double radius = n > 8 ? 2.2 : 3.1;
      auto circles = all<CirclePrimitive>(s);
      const bool points = rain || kind == GroupChartKind::Dots || kind == GroupChartKind::Paired;
      EXPECT_EQ(circles.size(), points ? n * m : 0u);
      EXPECT_EQ(countHits(c, HitKind::Point), points ? n * m : 0u);
      const bool means = kind != GroupChartKind::Box && kind != GroupChartKind::Stack;
      EXPECT_EQ(countHits(c, HitKind::Mean), means ? n : 0u);
      for (const HitTarget& t : c.hits) {
        const ChartGroup& g = o.groups[t.group];
        if (t.kind == HitKind::Mean) {
          // A mean target belongs to no single value, hence its index of -1. In a raincloud it
          // moves right by 0.14 of the slot, 12.88 px at a slot of 92.
          EXPECT_DOUBLE_EQ(t.x, centreOf(c, t.group, slot) + (rain ? 0.14 * slot : 0));
          EXPECT_DOUBLE_EQ(t.y, yOf(c, g.summary.mean));
          EXPECT_DOUBLE_EQ(t.rx, w / 2);
          EXPECT_EQ(t.ry, 6);
          EXPECT_EQ(t.index, -1);
        } else {
          EXPECT_EQ(t.value, g.values[t.index]);
          EXPECT_NEAR(t.y, yOf(c, t.value), 1e-9);
          EXPECT_EQ(t.rx, radius + 3);
          double offset = t.x - centreOf(c, t.group, slot);
          if (kind == GroupChartKind::Paired) { EXPECT_EQ(offset, 0); }
          // Subtracting the radius keeps whole circles inside the mark width, not just their
          // centres: 22.62 - 3.1 = 19.52 px either way at a slot of 78.
          if (kind == GroupChartKind::Dots) { EXPECT_LE(std::fabs(offset), w / 2 - radius + 1e-9); }
          // Raincloud points form a strip left of the group centre. At a slot of 92 its middle is
          // 23.46 px to the left and its half width is 12.42 - 3.1 = 9.32 px.
          if (rain) { EXPECT_LE(std::fabs(offset + 0.255 * slot), std::max(1.5, 0.135 * slot - radius) + 1e-9); }
        }
      }
      for (auto* p : circles) EXPECT_EQ(p->r, radius);

      auto rects = markRects(s);
      auto paths = closedPaths(s);
      switch (kind) {
        case GroupChartKind::Bar:
        case GroupChartKind::Box:
          ASSERT_EQ(rects.size(), n);
          for (std::size_t i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(rects[i]->x + rects[i]->w / 2, centreOf(c, i, slot));
            EXPECT_DOUBLE_EQ(rects[i]->w, w);
            EXPECT_EQ(*rects[i]->fill, tintColour(paletteColour("classic", i), 0.34));
            EXPECT_EQ(*rects[i]->stroke, shadeColour(paletteColour("classic", i), 0.18));
          }
          if (kind == GroupChartKind::Bar) {
            EXPECT_DOUBLE_EQ(rects[0]->y, yOf(c, o.groups[0].summary.mean));
            // The bar stands on zero if the axis reaches below it, otherwise on the axis start, so
            // its foot stays inside the plot.
            EXPECT_DOUBLE_EQ(rects[0]->y + rects[0]->h, yOf(c, 0 > c.axis.v0 ? 0 : c.axis.v0));
          }
          break;
        case GroupChartKind::Violin:
        case GroupChartKind::Raincloud:
          ASSERT_EQ(paths.size(), n);
          EXPECT_EQ(rects.size(), n);  // the white quartile boxes
          for (auto* r : rects) EXPECT_EQ(*r->fill, "#ffffff");
          for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(*paths[i]->fill, tintColour(paletteColour("classic", i), 0.34));
            double maxX = -1e9;
            for (const ScenePoint& p : paths[i]->points) maxX = std::max(maxX, p.x);
            // A violin opens 0.56 of the mark width to each side, 25.33 px at a slot of 78. A
            // raincloud starts 0.03 of the slot right of the centre and adds up to 0.39, 38.64 px
            // in total at 92.
            double reach = rain ? 0.03 * slot + 0.39 * slot : 0.56 * w;
            EXPECT_NEAR(maxX, centreOf(c, i, slot) + reach, 1e-9);  // the density peaks at 1
          }
          break;
        case GroupChartKind::Dots:
          // Axis and tick lines use the ink colour and prism has no grid, so the lines left after
          // the subtraction belong to the groups.
          EXPECT_EQ(all<LinePrimitive>(s).size() - linesStroked(s, "#1e293b").size(), 4 * n);  // bar + 3 caps
          break;
        case GroupChartKind::Paired:
          EXPECT_EQ(linesStroked(s, "#94a3b8").size(), n == 2 ? m : 0u);
          break;
        case GroupChartKind::Stack: {
          // Parts come before the legend, group by group: rects[0] is the 50 of the first group,
          // standing on zero, and rects[1] is the same group's second part.
          ASSERT_EQ(rects.size(), n * 3 + 3);  // parts plus the legend squares
          EXPECT_EQ(*rects[1]->fill, "#4DBBD5");
          EXPECT_DOUBLE_EQ(rects[0]->y, yOf(c, 50));
          EXPECT_DOUBLE_EQ(rects[0]->h, yOf(c, 0) - yOf(c, 50));
          EXPECT_EQ(textsReading(s, "50.0").size(), n);
          // The legend widens the panel by 14 + 6.72 + 34 = 54.72 px, where 6.72 is the estimated
          // width of a one-letter part name at 12 px.
          EXPECT_DOUBLE_EQ(c.panel.width, c.panel.plot.x + c.panel.plot.width + 14 + 0.56 * 12 + 34);
          break;
        }
      }
      if (points) {
        for (std::size_t k = 0; k < circles.size(); ++k) {
          std::size_t group = k / m;
          EXPECT_EQ(*circles[k]->fill, tintColour(paletteColour("classic", group), 0.52));
        }
      }
    }
  }
}

TEST(GroupChart, SlotsAndRadiusFollowTheGroupCount) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Dots;
  o.groups = groupsOf(3, 5);
  GroupChart three = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(three.panel.plot.width, 250);
  o.groups = groupsOf(11, 5);
  GroupChart eleven = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(eleven.panel.plot.width, 50 * 11 + 16);
  EXPECT_EQ(all<CirclePrimitive>(eleven.panel.items)[0]->r, 2.2);
}

TEST(GroupChart, LongLabelsRotateAndWidenTheLeftMargin) {
  GroupChartOptions o;
  o.groups = groupsOf(3, 5);
  GroupChart plain = buildGroupChart("chart", o, kEstimate);
  o.groups[0].label = "一个很长很长很长的组名";  // 11 wide characters: 132 px at 12 px
  GroupChart c = buildGroupChart("chart", o, kEstimate);
  auto label = textsReading(c.panel.items, o.groups[0].label);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0]->rotate, -45);
  EXPECT_EQ(label[0]->anchor, TextAnchor::End);
  EXPECT_EQ(label[0]->y, c.panel.plot.y + 260);
  // The turned label ends under its group centre, 8 + 39 px right of the plot edge, and reaches
  // 132 * 0.82 = 108.24 px left from there. That sticks out by 61.24 px; 10 px more, rounded up,
  // gives 72.
  EXPECT_EQ(c.panel.plot.x, std::ceil(132 * 0.82 - (8 + 39) + 10));  // 72 beats the tick margin
  EXPECT_GT(c.panel.plot.x, plain.panel.plot.x);
  // 116.16 + 31.2 = 147.36 rounds to 147 px below the plot, in place of the 29 px that level
  // labels take.
  EXPECT_EQ(c.panel.height, c.panel.plot.y + 250 + roundHalfUp(132 * 0.88 + 31.2));
  EXPECT_FALSE(textsReading(plain.panel.items, "G1")[0]->rotate);
  EXPECT_DOUBLE_EQ(textsReading(plain.panel.items, "G1")[0]->y, plain.panel.plot.y + 265.84);
}

// Levels come back in input order, but a shorter bracket can go below a longer one listed before
// it: in the third row 1-0 gets level 0 and 2-0 moves up, since both use group 0. Brackets that
// share no group can share a level, as 0-1 and 2-3 do. A bracket marked -1 takes no space.
TEST(GroupChart, BracketLevelsTable) {
  const struct {
    std::vector<GroupBracket> brackets;
    std::vector<int> levels;
  } cases[] = {
      {{{0, 1, "*"}, {1, 2, "**"}, {0, 2, "ns"}}, {0, 1, 2}},  // 0-1 and 1-2 touch at group 1
      {{{0, 1, "*"}, {2, 3, "*"}, {0, 3, "*"}}, {0, 0, 1}},
      {{{2, 0, "*"}, {1, 0, "*"}}, {1, 0}},                    // either order of ends
      {{{0, 9, "*"}, {1, 1, "*"}, {0, 1, "*"}}, {-1, -1, 0}},  // unknown or same group: not drawn
  };
  for (const auto& c : cases) EXPECT_EQ(bracketLevels(c.brackets, 4), c.levels);
}

TEST(GroupChart, BracketsStackAboveTheDataByTheme) {
  GroupChartOptions o;
  o.groups = groupsOf(3, 5);
  o.brackets = {{0, 1, "**"}, {1, 2, "P=<0.001"}, {0, 2, "ns"}};
  GroupChart prism = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(prism.panel.plot.y, roundHalfUp(10 + 3 * 24.6 + 12));
  const double top = prism.panel.plot.y;
  auto paths = all<PathPrimitive>(prism.panel.items);
  ASSERT_EQ(paths.size(), 3u);
  // Three levels make the top 10 + 73.8 + 12 = 95.8, rounded to 96, so this bar lies at 96 - 6 -
  // 49.2 = 40.8. points[0] is the foot of the drop and points[1] its upper end.
  EXPECT_DOUBLE_EQ(paths[2]->points[1].y, top - 6 - 2 * 24.6);  // 0-2 on level 2
  EXPECT_NEAR(paths[2]->points[0].y - paths[2]->points[1].y, 2.8, 1e-9);
  EXPECT_DOUBLE_EQ(paths[0]->points[0].x, prism.panel.plot.x + 8 + 39 + 2);
  auto stars = textsReading(prism.panel.items, "**");
  ASSERT_EQ(stars.size(), 1u);
  EXPECT_EQ(stars[0]->size, 14);
  EXPECT_DOUBLE_EQ(stars[0]->y, top - 6 - 4.2);
  auto p = textsReading(prism.panel.items, "P < 0.001");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]->size, 10.5);
  EXPECT_DOUBLE_EQ(p[0]->y, top - 6 - 24.6 - 8.5);

  // The panel id picks npg because no theme is set yet. There a bracket is a plain line instead of
  // a path, which gives three more ink lines than the same chart without brackets.
  GroupChart npg = buildGroupChart("seahorse-rate", o, kEstimate);
  EXPECT_TRUE(all<PathPrimitive>(npg.panel.items).empty());
  EXPECT_EQ(linesStroked(npg.panel.items, "#1e293b").size(),
            linesStroked(buildGroupChart("seahorse-rate", GroupChartOptions{.groups = o.groups}, kEstimate)
                             .panel.items, "#1e293b").size() + 3);
  o.theme = "aaas";
  GroupChart aaas = buildGroupChart("chart", o, kEstimate);
  auto drop = all<PathPrimitive>(aaas.panel.items)[0];
  EXPECT_NEAR(drop->points[0].y - drop->points[1].y, 4, 1e-9);
}

TEST(GroupChart, BarErrorBarsGoUpOnlyWhenPointsAreShown) {
  GroupChartOptions o;
  o.groups = groupsOf(1, 10);
  o.errorBar = ErrorBarKind::Sd;
  const stats::GroupSummary& s = o.groups[0].summary;
  const std::string stroke = shadeColour(o.groups[0].color, 0.28);

  GroupChart both = buildGroupChart("chart", o, kEstimate);
  auto lines = linesStroked(both.panel.items, stroke);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_DOUBLE_EQ(lines[0]->y1, yOf(both, s.mean - s.sd));
  EXPECT_DOUBLE_EQ(lines[0]->y2, yOf(both, s.mean + s.sd));

  o.showPoints = true;
  GroupChart up = buildGroupChart("chart", o, kEstimate);
  lines = linesStroked(up.panel.items, stroke);
  // With points shown, the lower half and its cap are left out, and the line starts at the mean.
  ASSERT_EQ(lines.size(), 2u);  // the line and its top cap
  EXPECT_DOUBLE_EQ(lines[0]->y1, yOf(up, s.mean));
  EXPECT_EQ(all<CirclePrimitive>(up.panel.items).size(), 10u);
  EXPECT_EQ(all<CirclePrimitive>(up.panel.items)[0]->fill, tintColour(o.groups[0].color, 0.52));
}

TEST(GroupChart, UserLimitsOnlyWiden) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Box;
  o.groups = groupsOf(2, 7);  // values 10..17
  o.yMin = 12;                // above the data minimum: ignored
  o.yMax = 14;                // below the data maximum: ignored
  GroupChart ignored = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(ignored.axis.v0, 10);  // given limits stop the 6 % margins, but never cut the data
  EXPECT_EQ(ignored.axis.v1, 17);
  o.yMin = 0;
  o.yMax = 40;
  GroupChart widened = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(widened.axis.v0, 0);
  EXPECT_EQ(widened.axis.v1, 40);
  EXPECT_EQ(widened.axis.y0, widened.panel.plot.y + 250);
  EXPECT_EQ(widened.axis.y1, widened.panel.plot.y);
}

TEST(GroupChart, LinearRangeGrowsSixPercentWithinTheLimits) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Box;
  std::vector<double> v = {0, 25, 50, 75, 100};
  o.groups = {summarisedGroup("a", v, "#E64B35")};
  // The top grows first and the bottom then takes 6 % of the new span, which is why the margins
  // differ. The other order would give -6 and 106.36.
  GroupChart free = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(free.axis.v1, 106);           // 100 + 6 % of the span
  EXPECT_DOUBLE_EQ(free.axis.v0, -6.36);  // 0 - 6 % of the grown span (106)
  o.floor = 0;
  o.ceiling = 100;
  GroupChart held = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(held.axis.v0, 0);
  EXPECT_EQ(held.axis.v1, 100);
  // Both limits must go before zeroBased is tried, since a floor of 0 alone would already give v0
  // = 0.
  o.floor.reset();
  o.ceiling.reset();
  o.zeroBased = true;
  GroupChart zero = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(zero.axis.v0, 0);
}

TEST(GroupChart, ThousandValuesShow250PointsFlaggedFirst) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Dots;
  std::vector<double> v(1000);
  // 7919 shares no factor with 1000, so the remainders run through 0 to 999 once each in scattered
  // order: 1000 distinct values from 50.00 to 59.99.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 50 + double((i * 7919) % 1000) / 100;
  o.groups = {summarisedGroup("a", v, "#0072B2")};
  o.groups[0].flagged.assign(1000, false);
  o.groups[0].lockedPoints.assign(1000, false);
  for (std::size_t i = 0; i < 1000; i += 100) o.groups[0].flagged[i] = true;
  // Index 500 is flagged as well, so it is among the points kept. Otherwise the lock check below
  // could pass with no locked point drawn.
  o.groups[0].lockedPoints[500] = true;
  o.groups[0].meanLocked = true;
  GroupChart c = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(countHits(c, HitKind::Point), 250u);
  EXPECT_EQ(countHits(c, HitKind::Mean), 1u);
  EXPECT_EQ(closedPaths(c.panel.items).size(), 10u);  // the flagged points are diamonds
  EXPECT_EQ(all<CirclePrimitive>(c.panel.items).size(), 240u);
  EXPECT_DOUBLE_EQ(all<CirclePrimitive>(c.panel.items)[0]->r, std::max(1.7, 0.68 * 3.1));
  for (const HitTarget& t : c.hits) {
    if (t.kind == HitKind::Mean) { EXPECT_TRUE(t.locked); }
    // Targets carry the index in the full list of 1000, not the position among the 250 drawn.
    if (t.kind == HitKind::Point) { EXPECT_EQ(t.locked, t.index == 500); }
    if (t.kind == HitKind::Point) { EXPECT_LE(std::fabs(t.x - centreOf(c, 0, 78)), 78 * 0.58 / 2 - 2.108 + 1e-9); }
  }
}

// Equal values have no spread to estimate, so kernelDensity returns three points 3.5 px apart with
// densities 0.25, 1 and 0.25. Mirrored, they make six outline points: points[0] lies a quarter of
// the 25.33 px reach to the right, and points[1] at full reach.
TEST(GroupChart, EqualValuesDrawASmallDiamondViolin) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Violin;
  o.groups = {summarisedGroup("a", {5, 5, 5}, "#E64B35")};
  GroupChart c = buildGroupChart("chart", o, kEstimate);
  auto outline = closedPaths(c.panel.items);
  ASSERT_EQ(outline.size(), 1u);
  ASSERT_EQ(outline[0]->points.size(), 6u);
  const double y = yOf(c, 5), x = centreOf(c, 0, 78), half = 0.56 * 78 * 0.58;
  EXPECT_DOUBLE_EQ(outline[0]->points[0].y, y - 3.5);
  EXPECT_DOUBLE_EQ(outline[0]->points[1].x, x + half);
  EXPECT_DOUBLE_EQ(outline[0]->points[0].x, x + 0.25 * half);
}

TEST(GroupChart, LogAxisLeavesOffNonPositiveValuesWithANote) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Dots;
  o.log = true;
  o.groups = {summarisedGroup("a", {0, -2, 3, 30, 300, NAN}, "#E64B35"),
              summarisedGroup("b", {0, 5, 50}, "#3C5488")};
  GroupChart c = buildGroupChart("chart", o, kEstimate);
  ASSERT_EQ(c.notes.size(), 1u);
  // The three are 0 and -2 from the first group and 0 from the second; NAN is not counted. Five
  // positive values remain as points.
  EXPECT_EQ(c.notes[0], "对数轴上没有 0 和负数，已略去 3 个这样的值");
  EXPECT_TRUE(c.axis.log);
  EXPECT_EQ(c.axis.v0, 3);  // decades of 2..450 are 10 and 100; the axis still reaches the data
  EXPECT_EQ(c.axis.v1, 300);
  for (const char* label : {"10", "100"}) EXPECT_EQ(textsReading(c.panel.items, label).size(), 1u);
  EXPECT_TRUE(textsReading(c.panel.items, "1").empty());
  EXPECT_EQ(countHits(c, HitKind::Point), 5u);
  EXPECT_TRUE(testing::allFinite(c.panel.items));
  // With no positive value left, the axis must still have a length, or mapping a value onto it
  // would divide by zero.
  o.groups = {summarisedGroup("a", {0, -1}, "#E64B35")};
  GroupChart none = buildGroupChart("chart", o, kEstimate);
  EXPECT_TRUE(testing::allFinite(none.panel.items));
  EXPECT_GT(none.axis.v1, none.axis.v0);
}

TEST(GroupChart, TinyRangeKeepsDistinctTicks) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Dots;
  o.groups = {summarisedGroup("a", {0, 1e-7, 2e-7, 3e-7}, "#E64B35")};
  GroupChart c = buildGroupChart("chart", o, kEstimate);
  std::vector<double> tickYs;
  for (auto* l : linesStroked(c.panel.items, "#1e293b"))
    if (l->y1 == l->y2 && l->x2 == c.panel.plot.x) tickYs.push_back(l->y1);
  ASSERT_GE(tickYs.size(), 4u);
  // unique compares neighbours only, so the heights are sorted first. Two ticks at one height
  // would mean that their tiny steps were lost.
  std::sort(tickYs.begin(), tickYs.end());
  EXPECT_EQ(std::unique(tickYs.begin(), tickYs.end()), tickYs.end());
  EXPECT_EQ(textsReading(c.panel.items, "2e-7").size(), 1u);
}

TEST(GroupChart, PairedLinesAndEmptyGroups) {
  GroupChartOptions o;
  o.kind = GroupChartKind::Paired;
  std::vector<double> a(100), b(100);
  for (std::size_t i = 0; i < 100; ++i) {
    a[i] = double(i);
    b[i] = double(i) + 5;
  }
  o.groups = {summarisedGroup("前", a, "#64748b"), summarisedGroup("后", b, "#E64B35")};
  GroupChart c = buildGroupChart("chart", o, kEstimate);
  auto pairs = linesStroked(c.panel.items, "#94a3b8");
  ASSERT_EQ(pairs.size(), 100u);
  EXPECT_EQ(pairs[0]->width, 0.75);
  EXPECT_DOUBLE_EQ(pairs[7]->y2 - pairs[7]->y1, yOf(c, 12) - yOf(c, 7));

  o.kind = GroupChartKind::Bar;
  // An empty group keeps its label but gets no bar and no mean target.
  o.groups.push_back(summarisedGroup("空", {}, "#00A087"));
  GroupChart empty = buildGroupChart("chart", o, kEstimate);
  EXPECT_EQ(markRects(empty.panel.items).size(), 2u);
  EXPECT_EQ(countHits(empty, HitKind::Mean), 2u);
  EXPECT_EQ(textsReading(empty.panel.items, "空").size(), 1u);
  GroupChart nothing = buildGroupChart("chart", GroupChartOptions{}, kEstimate);
  EXPECT_EQ(nothing.panel.plot.width, 150);
  EXPECT_TRUE(testing::allFinite(nothing.panel.items));
}

// In the table, gridLines is a lower bound, except that 0 means none at all, while boxFrames is
// exact. Without a theme the panel id decides: seahorse gives npg, alpha lancet and qpcr cell. In
// the last row the given theme wins over the id.
TEST(GroupChart, GreyColoursAndThemeTable) {
  const struct {
    std::string panel, colour;
    std::optional<JournalTheme> theme;
    std::string barFill, pointFill;
    std::size_t gridLines, boxFrames;
  } cases[] = {
      {"chart", "#ffffff", std::nullopt, "#ffffff", "#ffffff", 0, 0},  // greyish: white stays white
      {"chart", "#7a7a7a", std::nullopt, "#7a7a7a", "#ffffff", 0, 0},
      {"seahorse", "#E64B35", std::nullopt, tintColour("#E64B35", 0.44), "#E64B35", 0, 0},
      {"alpha", "#E64B35", std::nullopt, tintColour("#E64B35", 0.68), "#ffffff", 1, 0},
      {"qpcr", "#E64B35", std::nullopt, tintColour("#E64B35", 0.5), tintColour("#E64B35", 0.82), 0, 1},
      {"chart", "#E64B35", "aaas", tintColour("#E64B35", 0.76), tintColour("#E64B35", 0.25), 1, 0},
  };
  for (const auto& t : cases) {
    GroupChartOptions o;
    o.showPoints = true;
    o.theme = t.theme;
    o.groups = {summarisedGroup("a", {1, 2, 3}, t.colour)};
    GroupChart c = buildGroupChart(t.panel, o, kEstimate);
    auto rects = markRects(c.panel.items);
    // The bar is drawn after the frame, so it is the last rect.
    EXPECT_EQ(*rects.back()->fill, t.barFill) << t.panel << t.colour;
    EXPECT_EQ(*all<CirclePrimitive>(c.panel.items)[0]->fill, t.pointFill) << t.panel << t.colour;
    EXPECT_GE(linesStroked(c.panel.items, "#f1f5f9").size(), t.gridLines) << t.panel;
    if (t.gridLines == 0) { EXPECT_TRUE(linesStroked(c.panel.items, "#f1f5f9").empty()) << t.panel; }
    std::size_t frames = 0;
    for (auto* r : rects) frames += r->stroke == "#cbd5e1";
    EXPECT_EQ(frames, t.boxFrames) << t.panel;
  }
}

}  // namespace
}  // namespace tsy
