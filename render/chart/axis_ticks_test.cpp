/*
 * Pins down tick positions, label text and axis ranges with tables of exact results and inputs at
 * the limits of double. Most expectations compare doubles for equality, because ticks are meant to
 * equal their decimal literals; padded ends use a tolerant comparison instead. The cases run from
 * the generators niceTicks and decadeTicks through tickLabel to axisTicks, which combines them,
 * and end with the range functions.
 */
#include "render/chart/axis_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

namespace tsy {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct NiceCase {
  double lo, hi;
  std::vector<double> ticks;
  int decimals;
};

// The third field lists exact positions. For 12..87 the raw step is 15, which rounds up to 20; the
// first multiple inside is 20 and the last is 80.
TEST(NiceTicks, CasesTable) {
  const NiceCase cases[] = {
      {0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}, 1},
      {0, 7, {0, 2, 4, 6}, 0},
      {0, 0.0003, {0, 0.0001, 0.0002, 0.0003}, 4},
      {-1, 1, {-1, -0.5, 0, 0.5, 1}, 1},
      {0.1, 0.3, {0.1, 0.15, 0.2, 0.25, 0.3}, 2},  // exact decimals, no 0.15000000000000002
      {5, 5, {5, 5.2, 5.4, 5.6, 5.8, 6}, 1},       // empty span becomes lo..lo+1
      {3, 1, {3, 3.2, 3.4, 3.6, 3.8, 4}, 1},       // reversed ends as well
      {0, 100, {0, 20, 40, 60, 80, 100}, 0},
      {12, 87, {20, 40, 60, 80}, 0},
      {0, 3e-7, {0, 1e-7, 2e-7, 3e-7}, 6},         // the 6-decimal rounding would give four zeros
      {2e15, 9e15, {2e15, 4e15, 6e15, 8e15}, 0},
  };
  for (const NiceCase& c : cases) {
    NiceTicks t = niceTicks(c.lo, c.hi);
    EXPECT_EQ(t.ticks, c.ticks) << c.lo << ".." << c.hi;
    EXPECT_EQ(t.decimals, c.decimals) << c.lo << ".." << c.hi;
  }
}

TEST(NiceTicks, TicksStayDistinctAndOrderedAtAnyScale) {
  // Each range strains a different spot: doubles near 1e17 lie 16 apart, the span of ±1e308
  // overflows, 1e300 does not change when 1 is added, and ±5e-310 is subnormal.
  const std::pair<double, double> ranges[] = {
      {0, 3e-300}, {1e17, 1e17 + 64}, {1, 1 + 1e-12}, {-1e308, 1e308}, {1e300, 1e300}, {-5e-310, 5e-310}};
  for (auto [lo, hi] : ranges) {
    NiceTicks t = niceTicks(lo, hi);
    // A fatal check, since the loops below would pass without testing anything on an empty list.
    ASSERT_FALSE(t.ticks.empty()) << lo << ".." << hi;
    EXPECT_LE(t.ticks.size(), 40u);
    for (std::size_t i = 1; i < t.ticks.size(); ++i) EXPECT_LT(t.ticks[i - 1], t.ticks[i]) << lo << ".." << hi;
    for (double v : t.ticks) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(NiceTicks, NonFiniteEndsGiveNoTicks) {
  EXPECT_TRUE(niceTicks(kNaN, 1).ticks.empty());
  EXPECT_TRUE(niceTicks(0, kInf).ticks.empty());
  // Zero prints without a sign.
  const std::vector<double> ticks = niceTicks(-0.3, 0.3).ticks;
  // Equality treats -0.0 as 0.0, so the count finds either one and the sign needs the separate
  // check below.
  ASSERT_EQ(std::count(ticks.begin(), ticks.end(), 0.0), 1);
  for (double v : ticks) EXPECT_FALSE(v == 0 && std::signbit(v));
}

TEST(DecadeTicks, PowersOfTenBetweenTheEnds) {
  EXPECT_EQ(decadeTicks(0.5, 2000), (std::vector<double>{1, 10, 100, 1000}));
  EXPECT_EQ(decadeTicks(0.01, 1), (std::vector<double>{0.01, 0.1, 1}));
  EXPECT_EQ(decadeTicks(1e-3, 1e-3), (std::vector<double>{1e-3}));
  EXPECT_EQ(decadeTicks(30, 5000), (std::vector<double>{100, 1000}));
  EXPECT_EQ(decadeTicks(1e300, kInf).size(), 9u);  // up to 1e308, never infinity
  // The range holds 40 decades; the limit keeps the lowest 20, from 1e-9 to 1e10.
  EXPECT_EQ(decadeTicks(1e-9, 1e30).size(), 20u);  // at most 20
}

TEST(DecadeTicks, TerminatesForAnyInput) {
  EXPECT_TRUE(decadeTicks(0, 100).empty());
  EXPECT_TRUE(decadeTicks(-5, 100).empty());
  EXPECT_TRUE(decadeTicks(kNaN, 100).empty());
  EXPECT_TRUE(decadeTicks(1, kNaN).empty());
  EXPECT_TRUE(decadeTicks(kInf, kInf).empty());
  // With hi below lo the scan passes 1, which is under lo, and breaks at 10, which is above hi.
  EXPECT_TRUE(decadeTicks(100, 1).empty());
  // The four ticks are 1e-323 to 1e-320. 10^-324 underflows to 0 and so falls below lo.
  std::vector<double> subnormal = decadeTicks(4.9e-324, 1e-320);
  ASSERT_EQ(subnormal.size(), 4u);
  EXPECT_LT(subnormal[0], subnormal[1]);
}

// The pairs 99999 and 100000, and 0.00025 and 0.001, straddle the switches between fixed and
// scientific text. 0 stays fixed although it is below 0.001, and 0.125 checks that a half rounds
// up.
TEST(TickLabel, CasesTable) {
  const struct {
    double v;
    int d;
    const char* text;
  } cases[] = {
      {123456, 0, "1.2e5"},       {0.00025, 4, "2.5e-4"},   {-0.00025, 4, "\u22122.5e-4"},
      {0, 4, "0.0000"},           {1e-4, 4, "1e-4"},        {3e-4, 4, "3e-4"},
      {-2, 0, "\u22122"},         {-0.5, 1, "\u22120.5"},   {99999, 0, "99999"},
      {100000, 0, "1e5"},         {999999, 0, "1e6"},       {0.001, 3, "0.001"},
      {1.5, 2, "1.50"},           {0.125, 2, "0.13"},       {-1.5e-7, 6, "\u22121.5e-7"},
      {2.5e-300, 6, "2.5e-300"},
  };
  for (const auto& c : cases) EXPECT_EQ(tickLabel(c.v, c.d), c.text) << c.v;
}

TEST(AxisTicks, LogAxisLabelsDecadesWithTheirOwnDecimals) {
  Axis axis{.min = 0.5, .max = 2000, .log = true};
  std::vector<AxisTick> ticks = axisTicks(axis);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(ticks[0].label, "1");
  EXPECT_EQ(ticks[3].label, "1000");
  // Each decade gets its own decimals, so 0.1 is not printed as 0.10 beside 0.01.
  std::vector<AxisTick> small = axisTicks(Axis{.min = 0.01, .max = 1, .log = true});
  EXPECT_EQ(small[0].label, "0.01");
  EXPECT_EQ(small[1].label, "0.1");
}

TEST(AxisTicks, ExplicitTicksOutsideTheAxisAreDropped) {
  Axis axis{.min = 0, .max = 10};
  // 10 + 1e-10 lies within the absolute tolerance of 1e-9 and stays; 10.1 does not.
  axis.ticks = std::vector<AxisTick>{{-1, "a"}, {0, "b"}, {10 + 1e-10, "c"}, {10.1, "d"}};
  std::vector<AxisTick> ticks = axisTicks(axis);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].label, "b");
  EXPECT_EQ(ticks[1].label, "c");
  std::vector<AxisTick> linear = axisTicks(Axis{.min = -1, .max = 1});
  // The step for -1..1 is 0.5, so even whole ticks show one decimal.
  EXPECT_EQ(linear[0].label, "\u22121.0");
}

TEST(AxisRange, PadsZeroesAndRepairs) {
  // The empty span first becomes 3..4, then 5 % of its width of 1 is added at each end.
  Axis equal = axisRange(3, 3);
  EXPECT_DOUBLE_EQ(equal.min, 2.95);
  EXPECT_DOUBLE_EQ(equal.max, 4.05);
  Axis zero = axisRange(2, 10, {.zero = true});
  EXPECT_EQ(zero.min, 0);
  EXPECT_DOUBLE_EQ(zero.max, 10.4);
  // Negative data override the zero option: the span of 12 adds 0.6 below -2.
  EXPECT_DOUBLE_EQ(axisRange(-2, 10, {.zero = true}).min, -2.6);
  Axis log = axisRange(0.5, 2000, {.log = true, .title = "c"});
  EXPECT_EQ(log.min, 0.5);
  EXPECT_EQ(log.max, 2000);
  EXPECT_TRUE(log.log);
  EXPECT_EQ(*log.title, "c");
  // The end at 0 cannot be drawn, so it becomes 2000 / 100.
  EXPECT_EQ(axisRange(0, 2000, {.log = true}).min, 20);
  Axis hopeless = axisRange(-5, -1, {.log = true});
  EXPECT_EQ(hopeless.min, 1);
  EXPECT_EQ(hopeless.max, 10);
  // Padding is switched off so that the fallback 0..1 shows unchanged.
  Axis nan = axisRange(kNaN, kNaN, {.pad = 0});
  EXPECT_EQ(nan.min, 0);
  EXPECT_EQ(nan.max, 1);
}

TEST(AxisRange, LogRangeComesFromThePositiveValues) {
  // On the log axis 0, -3 and -0.0 count as left off, while NaN is skipped without being counted;
  // 0.5 and 20 remain as the ends.
  const double values[] = {0, -3, 2, kNaN, 20, 0.5, -0.0};
  AxisFit fit = axisRangeOf(values, {.log = true});
  EXPECT_EQ(fit.leftOff, 3u);
  EXPECT_EQ(fit.axis.min, 0.5);
  EXPECT_EQ(fit.axis.max, 20);
  EXPECT_EQ(logLeftOffNote(3), "对数轴上没有 0 和负数，已略去 3 个这样的值");
  AxisFit linear = axisRangeOf(values, {.pad = 0});
  EXPECT_EQ(linear.leftOff, 0u);
  EXPECT_EQ(linear.axis.min, -3);
  // With no positive value at all the axis falls back to 1..10, yet the count still reports both
  // values.
  const double none[] = {0, -1};
  AxisFit empty = axisRangeOf(none, {.log = true});
  EXPECT_EQ(empty.leftOff, 2u);
  EXPECT_EQ(empty.axis.min, 1);
  EXPECT_EQ(empty.axis.max, 10);
}

}  // namespace
}  // namespace tsy
