/*
 * Turns groups of values into drawing primitives for one panel, plus hit targets for means and
 * points. The value axis is worked out first from the data, error bars and user limits, because
 * its tick labels set the left margin; bracket levels then set the top margin, and only after that
 * can values be mapped to panel y. The builder draws the frame, and a painter that borrows the
 * options, axis and layout appends group bodies, pair lines, points and brackets to the same
 * result. Stacked charts share the frame and brackets but have no points and no hit targets.
 */
#include "render/chart/group_chart.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/random/dmath.h"
#include "engine/text/number_text.h"
#include "render/chart/axis_ticks.h"
#include "render/chart/colour_mix.h"
#include "render/chart/palettes.h"
#include "render/chart/point_layout.h"
#include "render/chart/xy_chart.h"
#include "render/scene/scene_painter.h"

namespace tsy {
namespace {

// In px. The offsets 254, 260 and 265.84 used for ticks and labels in buildGroupChart already
// contain these 250, so they have to change together with it.
constexpr double kDataHeight = 250;
const std::string kInkText(kInk);

bool finite(double v) { return std::isfinite(v); }

// The value axis: its ends, ticks and the mapping to panel y.
struct ValueAxis {
  // top must differ from bottom, and on a log axis both must be above 0, because fraction divides
  // by their distance.
  double bottom = 0, top = 1;
  bool log = false;
  std::vector<AxisTick> ticks;
  double lnBottom = 0, lnTop = 0;
  double panelTop = 0;  // panel y of the data area top, set once the margins are known

  // Share of the way up the axis: 25 on a linear axis of 0 to 100 gives 0.25, and 10 on a log axis
  // of 1 to 100 gives 0.5. Zero, negative values and NaN land on the bottom of a log axis.
  double fraction(double v) const {
    if (log) return (dmath::log(v > 0 ? v : bottom) - lnBottom) / (lnTop - lnBottom);
    return (v - bottom) / (top - bottom);
  }
  // Panel y grows downwards, so the fraction is taken off the lower edge: 0.25 lies 187.5 px below
  // panelTop. The result is valid only once panelTop is set.
  double y(double v) const { return panelTop + kDataHeight - kDataHeight * fraction(v); }
};

// The colours and widths of a group's marks.
struct MarkStyle {
  // markStyle fills these fields by position, so adding or moving one means changing each of its
  // return lines.
  std::string barFill, barStroke;
  double barWidth;
  std::string errorStroke, pointFill, pointStroke;
  double pointWidth;
};

// Greys return before the theme is looked at, so a grey group has the same style in every theme.
// The last return serves the themes that are not named.
MarkStyle markStyle(const std::string& c, const JournalTheme& theme, GroupChartKind kind) {
  if (isGreyish(c)) {
    // These kinds fill a body with the grey itself, so their points are white to stand out against
    // it; the other kinds get solid grey points.
    bool hollow = kind == GroupChartKind::Bar || kind == GroupChartKind::Box || kind == GroupChartKind::Violin;
    return {c, kInkText, 1.2, kInkText, hollow ? "#ffffff" : c, kInkText, 1.05};
  }
  if (theme == "prism")
    return {tintColour(c, 0.34), shadeColour(c, 0.18), 1.45, shadeColour(c, 0.28), tintColour(c, 0.52),
            shadeColour(c, 0.26), 1.2};
  if (theme == "npg")
    return {tintColour(c, 0.44), shadeColour(c, 0.22), 1.35, shadeColour(c, 0.32), c, shadeColour(c, 0.36), 1};
  if (theme == "lancet") return {tintColour(c, 0.68), kInkText, 1.15, kInkText, "#ffffff", shadeColour(c, 0.14), 1.45};
  if (theme == "cell")
    return {tintColour(c, 0.5), shadeColour(c, 0.26), 1.3, shadeColour(c, 0.3), tintColour(c, 0.82), kInkText, 0.95};
  return {tintColour(c, 0.76), kInkText, 1.1, kInkText, tintColour(c, 0.25), kInkText, 1.1};
}

// Px per group, narrower as groups are added: 3 bars get 78 each, 4 get 66, 13 or more get 44.
// Rainclouds get more because points, box and cloud share the slot side by side.
double slotWidth(GroupChartKind kind, std::size_t n) {
  static constexpr double kRaincloud[] = {92, 78, 64, 54, 48};
  static constexpr double kOther[] = {78, 66, 56, 50, 44};
  int band = n <= 3 ? 0 : n <= 5 ? 1 : n <= 8 ? 2 : n <= 12 ? 3 : 4;
  return kind == GroupChartKind::Raincloud ? kRaincloud[band] : kOther[band];
}

double errorOf(const stats::GroupSummary& s, ErrorBarKind kind) {
  switch (kind) {
    case ErrorBarKind::Sd:
      return s.sd;
    case ErrorBarKind::Sem:
      return s.sem;
    case ErrorBarKind::Ci95:
      break;
  }
  return s.ci95;
}

LinePrimitive segment(double x1, double y1, double x2, double y2, const std::string& stroke, double width) {
  return LinePrimitive{x1, y1, x2, y2, stroke, width, {}};
}

// y is the vertical middle of the text, not its baseline, so a label can be given the y of the
// tick or mark it belongs to.
TextPrimitive text(double x, double y, std::string s, double size, TextAnchor anchor,
                   const std::string& fill = kInkText) {
  TextPrimitive t;
  t.x = x;
  t.y = y;
  t.text = std::move(s);
  t.size = size;
  t.anchor = anchor;
  t.baseline = TextBaseline::Middle;
  t.fill = fill;
  return t;
}

// Everything the drawing needs to know about the layout.
struct Layout {
  JournalTheme theme;
  double left = 0, top = 0, slot = 0, dataWidth = 0;
  // capHalf is half the length of an error bar or whisker cap. radius is the starting size of a
  // point, which points() reduces for crowded groups.
  double markWidth = 0, capHalf = 0, radius = 0;
  // The 8 is the gap before the first slot; the 16 added to dataWidth is this gap at both ends.
  // With left 58 and slot 78, group 1 is centred on 58 + 8 + 117 = 183.
  double centre(std::size_t i) const { return left + 8 + slot * (double(i) + 0.5); }
};

// Value range of the data (finite values only; on a log axis only positive ones).
ValueAxis valueAxis(const GroupChartOptions& o, std::size_t& leftOff) {
  ValueAxis axis;
  // Stacks run from 0 %, which has no place on a log axis, so the log option is ignored for them.
  axis.log = o.log && o.kind != GroupChartKind::Stack;
  const bool stack = o.kind == GroupChartKind::Stack;
  // The range starts inverted, so lo > hi after the loop means that nothing could be shown.
  double lo = INFINITY, hi = -INFINITY;
  // Holds the ends of error bars inside the hard limits so that they do not stretch the axis: mean
  // 95 with error 10 and ceiling 100 counts as 100, not 105. errorBar clips in the same way when
  // it draws.
  auto clip = [&](double v) {
    if (o.floor && v < *o.floor) v = *o.floor;
    if (o.ceiling && v > *o.ceiling) v = *o.ceiling;
    return v;
  };
  auto consider = [&](double v) {
    if (!finite(v) || (axis.log && !(v > 0))) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  if (stack) {
    lo = 0;
    hi = 100;
  } else {
    for (const ChartGroup& g : o.groups) {
      for (double v : g.values) {
        // Counts only finite values that a log axis drops, for the note to the user; NaN and
        // infinity are ignored without one.
        if (axis.log && finite(v) && !(v > 0)) ++leftOff;
        consider(v);
      }
      // Bars and dots are the kinds that draw an error bar, so only they make room for its ends.
      bool meanMarks = o.kind == GroupChartKind::Bar || o.kind == GroupChartKind::Dots;
      if (!meanMarks || g.summary.n == 0 || !finite(g.summary.mean)) continue;
      consider(g.summary.mean);
      double e = errorOf(g.summary, o.errorBar);
      if (finite(e)) {
        consider(clip(g.summary.mean + e));
        // mean - e can be zero or negative, so the lower end does not widen a log axis; errorBar
        // stops it at the axis bottom instead.
        if (!axis.log) consider(clip(g.summary.mean - e));
      }
    }
    // With no usable value the range becomes 1 to 10 on a log axis and 0 to 1 otherwise, so the
    // steps below do not start from infinities.
    if (lo > hi) {
      lo = axis.log ? 1 : 0;
      hi = axis.log ? 10 : 1;
    }
    // Brings 0 into the range from either side: values from -5 to -2 give -5 to 0.
    if (o.zeroBased && !axis.log) {
      lo = std::min(lo, 0.0);
      hi = std::max(hi, 0.0);
    }
  }
  // User limits (not for stacks, whose axis is always 0-100 %).
  const bool hasMin = !stack && o.yMin && finite(*o.yMin);
  const bool hasMax = !stack && o.yMax && finite(*o.yMax);
  const double yMin = hasMin ? *o.yMin : 0, yMax = hasMax ? *o.yMax : 0;

  if (axis.log) {
    // User limits can only move the ends outwards. A lower limit of 0 or less has no place on a
    // log axis and is ignored.
    double lower = hasMin && yMin > 0 ? std::min(lo, yMin) : lo;
    double upper = hasMax ? std::max(hi, yMax) : hi;
    // Decades are first sought slightly beyond the data, then a full decade beyond on each side if
    // fewer than two turn up, since one tick alone shows no scale.
    std::vector<double> decades = decadeTicks(lower / 1.5, upper * 1.5);
    if (decades.size() < 2) decades = decadeTicks(lower / 10, upper * 10);
    // The ends reach out to the outer decades when those lie beyond the data, but do not cut into
    // the data.
    axis.bottom = decades.empty() ? lower : std::min(decades.front(), lower);
    axis.top = decades.empty() ? upper : std::max(decades.back(), upper);
    if (!(axis.top > axis.bottom)) axis.top = axis.bottom * 10;
    for (double v : decades) axis.ticks.push_back({v, tickLabel(v, decadeTickDecimals(v))});
    axis.lnBottom = dmath::log(axis.bottom);
    axis.lnTop = dmath::log(axis.top);
    return axis;
  }

  double lower = hasMin ? std::min(yMin, lo) : lo;
  double upper = hasMax ? std::max(yMax, hi) : hi;
  // When all values are equal the span would be zero and fraction would divide by it, so the range
  // is opened by 1.
  if (!(upper > lower)) upper = lower + 1;
  // At 1e17 adding 1 changes nothing in a double, while 1e17 * 2^-40, about 90949, is large enough
  // to count.
  if (!(upper > lower)) upper = lower + std::fabs(lower) * 0x1p-40;  // lower + 1 rounded back
  // Without a user limit the top gets 6 % of air, stopped at the ceiling: 50 to 98 would grow to
  // 100.88 and ends at 100. The max keeps data that already lies above the ceiling on the axis.
  if (!hasMax && !stack) {
    double grown = upper + (upper - lower) * 0.06;
    if (o.ceiling && grown > *o.ceiling) grown = std::max(upper, *o.ceiling);
    upper = grown;
  }
  // The same air below, measured on the span after the top has grown: 10 to 110 first becomes 10
  // to 116, then starts at 10 - 106 * 0.06 = 3.64. A zero-based axis starting at 0 gets none, so
  // bars stand on its edge.
  if (!hasMin && !stack && !(o.zeroBased && lower == 0)) {
    double dropped = lower - (upper - lower) * 0.06;
    if (o.floor && dropped < *o.floor) dropped = std::min(lower, *o.floor);
    lower = dropped;
  }
  NiceTicks nice = niceTicks(lower, upper);
  double firstTick = nice.ticks.empty() ? lower : nice.ticks.front();
  double lastTick = nice.ticks.empty() ? upper : nice.ticks.back();
  // A user limit at or beyond the data is kept exactly, even between two ticks. One that would cut
  // into the data gives way, and the axis reaches to the data or the outer tick, whichever is
  // further out.
  axis.bottom = hasMin && yMin <= lo ? yMin : std::min(lower, firstTick);
  axis.top = hasMax && yMax >= hi ? yMax : std::max(upper, lastTick);
  // zeroBased has already brought lower to 0 or less, so this applies when it is exactly 0 and
  // pins the bottom there whatever the first tick is.
  if (o.zeroBased && lower >= 0) axis.bottom = 0;
  // A limit that is kept exactly can leave ticks outside the axis, and those are dropped; the 1e-9
  // saves a tick that misses an end by rounding.
  for (double v : nice.ticks)
    if (v >= axis.bottom - 1e-9 && v <= axis.top + 1e-9) axis.ticks.push_back({v, tickLabel(v, nice.decimals)});
  return axis;
}

// The empty check is needed because all_of is true for an empty string.
bool onlyAsterisks(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; });
}

// What one group's marks are drawn from: the values the axis can show and their panel y.
struct GroupPoints {
  // Stays parallel to the group's values: a value that cannot be shown becomes NaN and is not
  // removed, so one index fits values, flagged and lockedPoints alike.
  std::vector<double> shown;  // values, NaN where the axis cannot show one
  std::size_t count = 0;      // how many it can show
  // Computed in panel y, not in data units, and filled in only when the kind or the number of
  // points needs a density.
  KernelDensity kde;
};

class GroupChartPainter {
 public:
  // Keeps references only, so all four arguments must outlive the painter, and axis.panelTop must
  // be set before anything is drawn.
  GroupChartPainter(const GroupChartOptions& o, const ValueAxis& axis, const Layout& layout, GroupChart& out)
      : o_(o), axis_(axis), l_(layout), out_(out) {}

  void stack(std::size_t i) {
    const ChartGroup& g = o_.groups[i];
    const double x = l_.centre(i), w = l_.markWidth;
    // Running total from the bottom. A skipped part adds nothing to it but keeps its colour
    // number: parts 30, NaN, 20 put the third at 30 to 50, still in the third colour.
    double base = 0;
    for (std::size_t j = 0; j < g.parts.size(); ++j) {
      double p = g.parts[j];
      if (!finite(p) || !(p > 0)) continue;
      double y0 = axis_.y(base), y1 = axis_.y(base + p);
      add(RectPrimitive{x - w / 2, y1, w, y0 - y1, partColour(j), "#ffffff", 1});
      // On an axis of 0 to 100, 7 % is 17.5 px high, enough for a figure of size 11; thinner parts
      // stay without one.
      if (p >= 7) {
        TextPrimitive t = text(x, (y0 + y1) / 2, fixedText(p, 1), 11, TextAnchor::Middle, "#ffffff");
        t.weight = 600;
        add(std::move(t));
      }
      base += p;
    }
  }

  void stackLegend() {
    const double x = l_.left + l_.dataWidth;
    for (std::size_t j = 0; j < o_.partNames.size(); ++j) {
      // Colours go by the same j as in stack, so partNames must be in the order of each group's
      // parts. The text offset of 34 is the 34 that buildGroupChart adds to the legend width.
      double y = l_.top + 8 + 20.4 * double(j);
      add(RectPrimitive{x + 16, y - 6, 12, 12, partColour(j), std::nullopt, 1});
      add(text(x + 34, y, o_.partNames[j], 12, TextAnchor::Start));
    }
  }

  // Bars, boxes, violins, clouds, error bars and the mean target of group i.
  void group(std::size_t i, const GroupPoints& pts, bool pointsShown) {
    const ChartGroup& g = o_.groups[i];
    const stats::GroupSummary& s = g.summary;
    if (s.n == 0) return;
    const MarkStyle st = markStyle(g.color, l_.theme, o_.kind);
    const double x = l_.centre(i), w = l_.markWidth, C = l_.slot;
    const GroupChartKind kind = o_.kind;

    if (kind == GroupChartKind::Bar && finite(s.mean)) {
      // A mean below the baseline gives a bar that hangs down, hence the smaller y as the top and
      // the absolute height.
      double yb = baseline(), ym = axis_.y(s.mean);
      add(RectPrimitive{x - w / 2, std::min(yb, ym), w, std::fabs(yb - ym), st.barFill, st.barStroke, st.barWidth});
    }
    const bool quartiles = finite(s.q1) && finite(s.q3) && finite(s.median);
    if (kind == GroupChartKind::Box && quartiles) {
      WhiskerRange wr = whiskerRange(pts.shown, s.q1, s.q3);
      double yLow = axis_.y(wr.low), yHigh = axis_.y(wr.high), y1 = axis_.y(s.q1), y3 = axis_.y(s.q3);
      add(segment(x, yLow, x, y1, st.barStroke, 1.15));
      add(segment(x, y3, x, yHigh, st.barStroke, 1.15));
      add(segment(x - l_.capHalf, yLow, x + l_.capHalf, yLow, st.barStroke, 1.15));
      add(segment(x - l_.capHalf, yHigh, x + l_.capHalf, yHigh, st.barStroke, 1.15));
      // When q1 equals q3 the box would vanish, so it is drawn at least 1 px high.
      add(RectPrimitive{x - w / 2, std::min(y1, y3), w, std::max(1.0, std::fabs(y1 - y3)), st.barFill, st.barStroke,
                        st.barWidth});
      // The median comes after the box, whose fill would otherwise cover it.
      double ym = axis_.y(s.median);
      add(segment(x - w / 2, ym, x + w / 2, ym, st.barStroke, 2.1));
    }
    if (kind == GroupChartKind::Violin && quartiles && pts.count >= 2) {
      PathPrimitive outline;
      const double half = 0.56 * w;
      // The outline runs along one side in the order of kde.ys and back along the other in
      // reverse, so the closed path does not cross itself.
      for (std::size_t j = 0; j < pts.kde.ys.size(); ++j)
        outline.points.push_back({x + pts.kde.density[j] * half, pts.kde.ys[j]});
      for (std::size_t j = pts.kde.ys.size(); j-- > 0;)
        outline.points.push_back({x - pts.kde.density[j] * half, pts.kde.ys[j]});
      outline.close = true;
      outline.fill = st.barFill;
      outline.stroke = st.barStroke;
      outline.width = st.barWidth;
      add(std::move(outline));
      WhiskerRange wr = whiskerRange(pts.shown, s.q1, s.q3);
      add(segment(x, axis_.y(wr.low), x, axis_.y(wr.high), st.barStroke, 1.2));
      innerBox(x, std::clamp(0.2 * w, 5.5, 9.0), 1.2, 1.15, st.barStroke, s);
    }
    // The slot is shared from left to right: points around x - 0.255 C, box at x - 0.045 C, cloud
    // from x + 0.03 C to x + 0.42 C where the density is 1. In a slot of 92 these are -23.5, -4.1,
    // 2.8 and 38.6 px from the centre.
    if (kind == GroupChartKind::Raincloud && quartiles) {
      // A single value still gets its box; only the cloud is left out.
      if (pts.count >= 2) {
        PathPrimitive cloud;
        const double x0 = x + 0.03 * C;
        // The first and last points lie on x0 so that the side facing the box stays straight even
        // where the density does not end at 0.
        cloud.points.push_back({x0, pts.kde.ys.front()});
        for (std::size_t j = 0; j < pts.kde.ys.size(); ++j)
          cloud.points.push_back({x0 + pts.kde.density[j] * 0.39 * C, pts.kde.ys[j]});
        cloud.points.push_back({x0, pts.kde.ys.back()});
        cloud.close = true;
        cloud.fill = st.barFill;
        cloud.stroke = st.barStroke;
        cloud.width = st.barWidth;
        add(std::move(cloud));
      }
      const double bx = x - 0.045 * C;
      WhiskerRange wr = whiskerRange(pts.shown, s.q1, s.q3);
      add(segment(bx, axis_.y(wr.low), bx, axis_.y(wr.high), st.barStroke, 1.2));
      innerBox(bx, std::clamp(0.085 * C, 5.0, 8.5), 1, 1.2, st.barStroke, s);
    }
    if ((kind == GroupChartKind::Bar || kind == GroupChartKind::Dots) && finite(s.mean)) {
      errorBar(x, s, st, pointsShown);
      if (kind == GroupChartKind::Dots) {
        double ym = axis_.y(s.mean);
        add(segment(x - 0.38 * w, ym, x + 0.38 * w, ym, st.barStroke, 2.2));
      }
    }
    // A box plot shows the median and no mean, so it has no mean to grab.
    if (kind != GroupChartKind::Box && finite(s.mean)) {
      HitTarget t;
      t.kind = HitKind::Mean;
      t.group = static_cast<int>(i);
      // Points carry their index into values here, so -1 cannot be mistaken for one of them.
      t.index = -1;
      // The centre of a raincloud slot lies between box and cloud, so the target is moved into the
      // cloud.
      t.x = kind == GroupChartKind::Raincloud ? x + 0.14 * C : x;
      t.y = axis_.y(s.mean);
      t.rx = w / 2;
      t.ry = 6;
      t.value = s.mean;
      t.locked = g.lockedGroup || g.meanLocked;
      out_.hits.push_back(t);
    }
  }

  // Joins groups 0 and 1, so it may be called only when both exist. Lines get thinner above 80
  // pairs, where they would run together.
  void pairLines(const std::vector<std::size_t>& pairs, const GroupPoints& a, const GroupPoints& b) {
    const double width = pairs.size() > 80 ? 0.75 : 1.05;
    const double x0 = l_.centre(0), x1 = l_.centre(1);
    for (std::size_t k : pairs) {
      if (!finite(a.shown[k]) || !finite(b.shown[k])) continue;
      add(segment(x0, axis_.y(a.shown[k]), x1, axis_.y(b.shown[k]), "#94a3b8", width));
    }
  }

  // indexes are positions in the group's values, already thinned out by the caller. Each must name
  // a value the axis can show, because its y goes straight into the placing of the points.
  void points(std::size_t i, const GroupPoints& pts, const std::vector<std::size_t>& indexes) {
    const ChartGroup& g = o_.groups[i];
    const MarkStyle st = markStyle(g.color, l_.theme, o_.kind);
    const double x = l_.centre(i), w = l_.markWidth, C = l_.slot;
    double r = l_.radius;
    // Crowded groups get smaller points, down to a floor: 3.1 becomes 2.54 from 60 points and 2.11
    // from 150, while 2.2 stops at 2.1 and 1.7. What counts is the number drawn, not the number of
    // values.
    if (indexes.size() >= 150) {
      r = std::max(1.7, 0.68 * r);
    } else if (indexes.size() >= 60) {
      r = std::max(2.1, 0.82 * r);
    }
    std::vector<double> ys;
    ys.reserve(indexes.size());
    for (std::size_t k : indexes) ys.push_back(axis_.y(pts.shown[k]));

    std::vector<double> offsets;
    // This 150 must match the one in buildGroupChart: for bars, boxes and dots a density is
    // computed only above it, and densityJitter works from that density.
    const bool few = pts.count <= 150;
    switch (o_.kind) {
      // Paired points stay on the centre line, because the pair lines end there.
      case GroupChartKind::Paired:
        offsets.assign(ys.size(), 0.0);
        break;
      case GroupChartKind::Raincloud:
        offsets = slotJitter(ys, -0.255 * C, std::max(1.5, 0.135 * C - r), i);
        break;
      case GroupChartKind::Violin:
        if (few) {
          offsets = beeswarm(ys, r, std::max(0.0, 0.56 * w - r));
          // beeswarm is given only the widest half width, so each offset is then cut to the
          // violin's width at that height. With a half width of 27, density 0.5 and radius 3.1 the
          // room is 13.5 - 2.6 = 10.9 px to either side; where the violin is too thin it is 0.
          for (std::size_t k = 0; k < ys.size(); ++k) {
            double room = std::max(0.0, densityAt(pts.kde, ys[k]) * 0.56 * w - 0.85 * r);
            offsets[k] = std::clamp(offsets[k], -room, room);
          }
        } else {
          offsets = densityJitter(ys, pts.kde, std::max(0.0, 0.56 * w - 0.85 * r), i);
        }
        break;
      default:
        offsets = few ? beeswarm(ys, r, w / 2 - r) : densityJitter(ys, pts.kde, std::max(0.0, w / 2 - r), i);
        break;
    }
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      const std::size_t index = indexes[k];
      const double px = x + offsets[k], py = ys[k];
      // flagged may be empty or shorter than values, so its length is checked first; a value
      // without an entry counts as not flagged.
      if (index < g.flagged.size() && g.flagged[index]) {
        const double h = 1.45 * r;
        PathPrimitive diamond;
        diamond.points = {{px, py - h}, {px + h, py}, {px, py + h}, {px - h, py}};
        diamond.close = true;
        diamond.fill = "#ffffff";
        diamond.stroke = st.pointStroke;
        diamond.width = 1.25;
        add(std::move(diamond));
      } else {
        add(CirclePrimitive{px, py, r, st.pointFill, st.pointStroke, st.pointWidth});
      }
      HitTarget t;
      t.kind = HitKind::Point;
      t.group = static_cast<int>(i);
      t.index = static_cast<int>(index);
      t.x = px;
      t.y = py;
      // The target reaches 3 px beyond the drawn radius, which makes small points easier to hit.
      t.rx = t.ry = r + 3;
      t.value = g.values[index];
      t.locked = g.lockedGroup || (index < g.lockedPoints.size() && g.lockedPoints[index]);
      out_.hits.push_back(t);
    }
  }

  void brackets(const std::vector<int>& levels) {
    for (std::size_t k = 0; k < o_.brackets.size(); ++k) {
      // Must come before centre is used: a bracket with level -1 may name a group that does not
      // exist.
      if (levels[k] < 0) continue;
      const GroupBracket& b = o_.brackets[k];
      // Level 0 lies 6 px above the data area and each level 24.6 px above the last, the same step
      // that buildGroupChart reserves in the top margin.
      const double base = l_.top - 6 - levels[k] * 24.6;
      const double x1 = l_.centre(std::min(b.a, b.b)) + 2, x2 = l_.centre(std::max(b.a, b.b)) - 2;
      if (l_.theme == "npg") {
        add(segment(x1, base, x2, base, kInkText, 1.15));
      } else {
        const double drop = l_.theme == "prism" ? 2.8 : 4;
        PathPrimitive p;
        p.points = {{x1, base + drop}, {x1, base}, {x2, base}, {x2, base + drop}};
        p.stroke = kInkText;
        p.width = 1.15;
        add(std::move(p));
      }
      std::string label = displayedText(b.label);
      if (label.empty()) continue;
      // Asterisks sit high within their line of text, so they are set larger and closer to the
      // bracket than a p text.
      const bool stars = onlyAsterisks(label);
      add(text((x1 + x2) / 2, stars ? base - 4.2 : base - 8.5, std::move(label), stars ? 14 : 10.5,
               TextAnchor::Middle));
    }
  }

 private:
  void add(Primitive p) { out_.panel.items.push_back(std::move(p)); }

  // Colours repeat when there are more parts than colours. The empty list is dealt with first, as
  // the modulo would divide by zero.
  std::string partColour(std::size_t j) const {
    if (o_.partColors.empty()) return paletteColour("okabe", j);
    return o_.partColors[j % o_.partColors.size()];
  }

  // Bars stand on 0 held inside the axis (the axis bottom on a log axis).
  double baseline() const {
    if (axis_.log) return axis_.y(axis_.bottom);
    // On an axis from 20 to 80 bars start at 20; on one from -50 to -10 they hang from -10.
    return axis_.y(std::clamp(0.0, std::min(axis_.bottom, axis_.top), std::max(axis_.bottom, axis_.top)));
  }

  // The white quartile box and median of violins and rainclouds.
  void innerBox(double x, double width, double minHeight, double strokeWidth, const std::string& stroke,
                const stats::GroupSummary& s) {
    double y1 = axis_.y(s.q1), y3 = axis_.y(s.q3);
    add(RectPrimitive{x - width / 2, std::min(y1, y3), width, std::max(minHeight, std::fabs(y1 - y3)), "#ffffff",
                      stroke, strokeWidth});
    double ym = axis_.y(s.median);
    add(segment(x - width / 2, ym, x + width / 2, ym, stroke, 2.2));
  }

  void errorBar(double x, const stats::GroupSummary& s, const MarkStyle& st, bool pointsShown) {
    const double e = errorOf(s, o_.errorBar);
    // A zero or unknown spread draws nothing, not even caps.
    if (!finite(e) || !(e > 0)) return;
    auto clip = [&](double v) {
      if (o_.floor && v < *o_.floor) v = *o_.floor;
      if (o_.ceiling && v > *o_.ceiling) v = *o_.ceiling;
      return v;
    };
    const double yTop = axis_.y(clip(s.mean + e));
    // On a log axis the lower end stops at the axis bottom: mean 5 with error 8 would reach -3,
    // which has no logarithm.
    double yBottom = axis_.log ? axis_.y(std::max(axis_.bottom, s.mean - e)) : axis_.y(clip(s.mean - e));
    // With the points on show a bar's error goes up only: the bar already covers the rest.
    const bool fromMean = o_.kind == GroupChartKind::Bar && s.mean >= 0 && pointsShown;
    if (fromMean) yBottom = axis_.y(s.mean);
    add(segment(x, yBottom, x, yTop, st.errorStroke, 1.25));
    add(segment(x - l_.capHalf, yTop, x + l_.capHalf, yTop, st.errorStroke, 1.25));
    // An error that starts at the mean has no lower cap, since it would fall on the edge of the
    // bar.
    if (o_.kind == GroupChartKind::Dots || !fromMean)
      add(segment(x - l_.capHalf, yBottom, x + l_.capHalf, yBottom, st.errorStroke, 1.25));
  }

  const GroupChartOptions& o_;
  const ValueAxis& axis_;
  const Layout& l_;
  GroupChart& out_;
};

}  // namespace

GroupChartKind groupChartKind(std::string_view id) {
  if (id == "box") return GroupChartKind::Box;
  if (id == "violin") return GroupChartKind::Violin;
  if (id == "raincloud") return GroupChartKind::Raincloud;
  if (id == "dots") return GroupChartKind::Dots;
  if (id == "paired") return GroupChartKind::Paired;
  if (id == "stack") return GroupChartKind::Stack;
  return GroupChartKind::Bar;
}

ErrorBarKind errorBarKind(std::string_view id) {
  if (id == "sd") return ErrorBarKind::Sd;
  if (id == "sem") return ErrorBarKind::Sem;
  return ErrorBarKind::Ci95;
}

ChartGroup summarisedGroup(std::string label, std::vector<double> values, std::string color) {
  ChartGroup g;
  g.label = std::move(label);
  // The summary is taken before values is moved away, because the vector's contents cannot be
  // relied on afterwards.
  g.summary = stats::summarize(values);
  g.values = std::move(values);
  g.color = std::move(color);
  return g;
}

// Places brackets greedily, short ones first. For 0-2, 0-1 and 1-2 the order is 0-1, 1-2, 0-2: 0-1
// takes level 0, 1-2 touches it at group 1 and takes level 1, and 0-2 overlaps both and takes
// level 2.
std::vector<int> bracketLevels(std::span<const GroupBracket> brackets, std::size_t groupCount) {
  std::vector<int> levels(brackets.size(), -1);
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < brackets.size(); ++k) {
    const GroupBracket& b = brackets[k];
    if (b.a < groupCount && b.b < groupCount && b.a != b.b) order.push_back(k);
  }
  auto span = [&](std::size_t k) {
    return std::max(brackets[k].a, brackets[k].b) - std::min(brackets[k].a, brackets[k].b);
  };
  auto low = [&](std::size_t k) { return std::min(brackets[k].a, brackets[k].b); };
  // The stable sort keeps the given order for brackets with the same span and start, so equal
  // input gives equal levels.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (span(x) != span(y)) return span(x) < span(y);
    return low(x) < low(y);
  });
  std::vector<std::size_t> placed;
  for (std::size_t k : order) {
    const std::size_t lo = low(k), hi = lo + span(k);
    int level = 0;
    // Tries levels from 0 upwards. The loop ends because a level above those in use has nothing to
    // clash with.
    for (bool clash = true; clash; ++level) {
      clash = false;
      for (std::size_t other : placed) {
        if (levels[other] != level) continue;
        std::size_t olo = low(other), ohi = olo + span(other);
        if (lo <= ohi && olo <= hi) clash = true;  // touching ends overlap too
      }
      if (!clash) break;
    }
    levels[k] = level;
    placed.push_back(k);
  }
  return levels;
}

GroupChart buildGroupChart(const std::string& panelId, const GroupChartOptions& o, const TextWidth& measure) {
  GroupChart out;
  std::size_t leftOff = 0;
  ValueAxis axis = valueAxis(o, leftOff);
  if (leftOff > 0) out.notes.push_back(logLeftOffNote(leftOff));

  const std::size_t n = o.groups.size();
  const bool stack = o.kind == GroupChartKind::Stack;
  Layout l;
  l.theme = defaultTheme(panelId, o.theme);

  // At least 18 px is kept for tick labels, even when they are narrower. That minimum gives a left
  // margin of 18 * 1.15 + 37.2 = 57.9, rounded to 58.
  double widestTick = 18;
  for (const AxisTick& t : axis.ticks) widestTick = std::max(widestTick, measure(t.label, 12));
  l.left = roundHalfUp(widestTick * 1.15 + 12 + 25.2);
  l.slot = slotWidth(o.kind, n);
  l.dataWidth = std::max(150.0, l.slot * double(n) + 16);

  double widestLabel = 0;
  for (const ChartGroup& g : o.groups) widestLabel = std::max(widestLabel, measure(g.label, 12));
  // One label that is too wide turns them all: with a slot of 78 the limit is 68.64 px.
  const bool rotated = widestLabel > 0.88 * l.slot;
  if (rotated) {
    // A turned label ends near its tick and leans out to the left, so the margin must hold the
    // first one: 120 px in a slot of 78 needs 98.4 - 47 + 10 = 61.4, rounded up to 62. front() is
    // valid here, since widestLabel stays 0 without groups.
    double overhang = std::ceil(measure(o.groups.front().label, 12) * 0.82 - (8 + l.slot / 2) + 10);
    l.left = std::max(l.left, overhang);
  }
  const double labelBand = rotated ? roundHalfUp(widestLabel * 0.88 + 31.2) : roundHalfUp(28.8);

  const std::vector<int> levels = bracketLevels(o.brackets, n);
  int levelCount = 0;
  // A level of -1 adds up to 0, so brackets that are not drawn reserve no height.
  for (int v : levels) levelCount = std::max(levelCount, v + 1);
  const bool titled = o.title && !o.title->empty();
  // With a title and two bracket levels this is 27.6 + 49.2 + 12 = 88.8, rounded to 89.
  l.top = roundHalfUp((titled ? 27.6 : 10) + levelCount * 24.6 + (levelCount > 0 ? 12 : 0));
  // From here on axis.y gives panel positions; the frame and the painter both depend on it.
  axis.panelTop = l.top;

  double legendWidth = 0;
  if (stack && !o.partNames.empty()) {
    for (const std::string& name : o.partNames) legendWidth = std::max(legendWidth, measure(name, 12));
    legendWidth += 34;
  }
  double panelWidth = l.left + l.dataWidth + 14 + legendWidth;
  // A long title may widen a panel without a legend, but by no more than 48 px.
  if (legendWidth == 0 && titled) {
    double wanted = measure(*o.title, 14) + 20;
    if (wanted > panelWidth) panelWidth += std::min(48.0, wanted - panelWidth);
  }

  const JournalTheme& theme = l.theme;
  l.markWidth = l.slot * (theme == "npg" ? 0.56 : theme == "prism" ? 0.58 : 0.62);
  l.capHalf = l.markWidth * (theme == "npg" ? 0.17 : theme == "prism" ? 0.21 : theme == "cell" ? 0.23 : 0.26);
  l.radius = n > 8 ? 2.2 : n > 5 ? 2.6 : 3.1;

  VectorPanel& panel = out.panel;
  panel.id = panelId;
  panel.width = panelWidth;
  panel.height = l.top + kDataHeight + labelBand;
  panel.plot = {l.left, l.top, l.dataWidth, kDataHeight};
  // Primitives are large variants: reserve once rather than move them on every growth.
  std::size_t expected = 64 + 2 * axis.ticks.size() + 3 * o.brackets.size() + 4 * o.partNames.size();
  // This is only an estimate: going past it costs a reallocation and changes nothing in the
  // result.
  for (const ChartGroup& g : o.groups) expected += 24 + std::min<std::size_t>(g.values.size(), 250) + g.parts.size();
  if (o.kind == GroupChartKind::Paired) expected += 250;
  panel.items.reserve(expected);
  out.hits.reserve(expected);
  auto add = [&](Primitive p) { panel.items.push_back(std::move(p)); };
  // The background has to be the first item, as it would cover whatever came before it.
  add(RectPrimitive{0, 0, panel.width, panel.height, "#ffffff", std::nullopt, 1});

  // Frame: grid, ticks and labels, box, axes, titles.
  const double bottomY = l.top + kDataHeight;
  const double tickLength = theme == "prism" || theme == "npg" ? 5 : 4.5;
  const bool grid = theme == "lancet" || theme == "aaas";
  for (const AxisTick& t : axis.ticks) {
    // Rounding to a whole pixel and adding a half centres a thin line on one pixel row, which
    // keeps it sharp at scale 1.
    double yy = roundHalfUp(axis.y(t.value)) + 0.5;
    if (grid && yy > l.top && yy < bottomY) add(segment(l.left, yy, l.left + l.dataWidth, yy, "#f1f5f9", 0.85));
    add(segment(l.left - tickLength, yy, l.left, yy, kInkText, 1.1));
    add(text(l.left - 8, yy, t.label, 12, TextAnchor::End));
  }
  if (theme == "cell") add(RectPrimitive{l.left, l.top, l.dataWidth, kDataHeight, std::nullopt, "#cbd5e1", 0.85});
  const double axisWidth = theme == "prism" ? 1.35 : 1.2;
  add(segment(l.left + 0.5, l.top, l.left + 0.5, bottomY + 1, kInkText, axisWidth));
  add(segment(l.left, bottomY + 0.5, l.left + l.dataWidth, bottomY + 0.5, kInkText, axisWidth));
  if (!o.yTitle.empty()) {
    TextPrimitive t = text(11.4, l.top + kDataHeight / 2, o.yTitle, 13, TextAnchor::Middle);
    t.rotate = -90;
    add(std::move(t));
  }
  if (titled) add(chartTitle(*o.title, l.left, l.dataWidth, panel.width, measure));
  for (std::size_t i = 0; i < n; ++i) {
    const double x = l.centre(i);
    if (!stack) add(segment(x, bottomY, x, l.top + 254, kInkText, 1.05));
    if (rotated) {
      TextPrimitive t = text(x + 3, l.top + 260, o.groups[i].label, 12, TextAnchor::End);
      t.rotate = -45;
      add(std::move(t));
    } else {
      add(text(x, l.top + 265.84, o.groups[i].label, 12, TextAnchor::Middle));
    }
  }

  GroupChartPainter painter(o, axis, l, out);
  if (stack) {
    for (std::size_t i = 0; i < n; ++i) painter.stack(i);
    painter.stackLegend();
  } else {
    // Paired, dots and raincloud charts are built around their points, so they show them even when
    // showPoints is off.
    const bool pointsShown = o.showPoints || o.kind == GroupChartKind::Paired || o.kind == GroupChartKind::Dots ||
                             o.kind == GroupChartKind::Raincloud;
    // Kept for all groups until the end, because pair lines need two groups at once and points are
    // drawn in a later pass.
    std::vector<GroupPoints> pts(n);
    for (std::size_t i = 0; i < n; ++i) {
      const ChartGroup& g = o.groups[i];
      GroupPoints& p = pts[i];
      p.shown = g.values;
      for (double& v : p.shown) {
        if (!finite(v) || (axis.log && !(v > 0))) {
          v = NAN;
        } else {
          ++p.count;
        }
      }
      const bool density = o.kind == GroupChartKind::Violin || o.kind == GroupChartKind::Raincloud ||
                           (pointsShown && p.count > 150 && o.kind != GroupChartKind::Paired);
      if (density && g.summary.n > 0 && p.count > 0) {
        std::vector<double> ys;
        ys.reserve(p.count);
        // The density is taken over panel y, so on a log axis it follows the logarithms of the
        // values and matches the drawn scale.
        for (double v : p.shown)
          if (finite(v)) ys.push_back(axis.y(v));
        p.kde = kernelDensity(ys, axis.y(g.summary.q1), axis.y(g.summary.q3));
      }
      // All bodies are added before the pair lines and points, so that these lie on top of the
      // bars, boxes and violins.
      painter.group(i, p, pointsShown);
    }
    const bool twoPaired = o.kind == GroupChartKind::Paired && n == 2;
    std::vector<std::size_t> pairs;
    if (twoPaired) {
      pairs = pairedSubsample(pts[0].shown, pts[1].shown);
      painter.pairLines(pairs, pts[0], pts[1]);
    }
    if (pointsShown) {
      // With equally long groups both draw just the points of the chosen pairs, so points and
      // lines match. Otherwise each group picks its own points.
      const bool sharedPairs = twoPaired && o.groups[0].values.size() == o.groups[1].values.size();
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::size_t> indexes;
        if (sharedPairs) {
          for (std::size_t k : pairs)
            if (finite(pts[i].shown[k])) indexes.push_back(k);
        } else {
          indexes = pointSubsample(pts[i].shown, o.groups[i].flagged);
        }
        painter.points(i, pts[i], indexes);
      }
    }
  }
  painter.brackets(levels);

  // Gives the panel y of both axis ends together with their values, which is what is needed to
  // turn a y position back into a value.
  out.axis = {bottomY, l.top, axis.bottom, axis.top, axis.log};
  return out;
}

}  // namespace tsy
