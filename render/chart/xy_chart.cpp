/*
 * Turns chart options into a flat list of drawing primitives and maps data values onto the same
 * panel. buildXYChart repairs the axes first, because both the tick lists and the pixel mapping
 * read them, then sizes the margins from the measured tick labels and constructs a ChartFrame with
 * the result. Grid, ticks, axis lines, titles and legend are appended through that frame, so marks
 * added by a caller afterwards follow them in panel.items. The frame keeps its own copies of axes,
 * theme and text measure and stays usable once the builder has returned.
 */
#include "render/chart/xy_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/random/dmath.h"
#include "engine/text/number_text.h"
#include "render/chart/colour_mix.h"

namespace tsy {
namespace {

// A std::string copy of kInk, so helpers that take a const std::string& need no new temporary for
// each call.
const std::string kInkText(kInk);

bool finite(double v) { return std::isfinite(v); }

// Axes that the mapping can divide by: a finite, non-empty span, positive ends on a log axis.
void repairAxis(Axis& axis, std::vector<std::string>& notes) {
  // Written as a negated list of wanted conditions so that a NaN end, which fails every
  // comparison, also lands in the repair.
  if (axis.log && !(axis.min > 0 && finite(axis.min) && axis.max > axis.min && finite(axis.max))) {
    Axis fixed = axisRange(axis.min, axis.max, {.log = true});
    // Only a minimum that is not positive is reported; a log axis repaired because its maximum is
    // unusable changes without a note.
    if (!(axis.min > 0)) notes.push_back("对数轴的下限必须是正数，已改为 " + tickLabel(fixed.min, decadeTickDecimals(fixed.min)));
    axis.min = fixed.min;
    axis.max = fixed.max;
    // Leaves before the linear repair below, which would call axisRange without the log option.
    return;
  }
  if (!(finite(axis.min) && finite(axis.max) && axis.max > axis.min)) {
    Axis fixed = axisRange(axis.min, axis.max, {.pad = 0});
    axis.min = fixed.min;
    axis.max = fixed.max;
  }
}

TextPrimitive text(double x, double y, std::string s, double size, TextAnchor anchor,
                   TextBaseline baseline = TextBaseline::Middle, const std::string& fill = kInkText) {
  TextPrimitive t;
  t.x = x;
  t.y = y;
  t.text = std::move(s);
  t.size = size;
  t.anchor = anchor;
  t.baseline = baseline;
  t.fill = fill;
  return t;
}

LinePrimitive segment(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
                      std::vector<double> dash = {}) {
  return LinePrimitive{x1, y1, x2, y2, stroke, width, std::move(dash)};
}

}  // namespace

TextPrimitive chartTitle(const std::string& title, double dataLeft, double dataWidth, double panelWidth,
                         const TextWidth& measure) {
  double available = panelWidth - 14;
  // Shrinks in proportion to the estimate: 235.2 px at size 14 with 189 px available gives 14 *
  // 189 / 235.2 = 11.25.
  double size = 14;
  double estimate = measure(title, 14);
  if (estimate > available) size = std::max(9.5, 14 * available / estimate);
  // Measured again at the final size, since TextWidth does not promise widths proportional to the
  // size.
  double half = measure(title, size) / 2;
  double lowest = 7 + half, highest = panelWidth - 7 - half;
  double x = dataLeft + dataWidth / 2;
  // std::clamp is undefined when its lower bound exceeds the upper one, which happens when the
  // title is too wide even at 9.5 px. Such a title is centred on the panel instead.
  x = lowest > highest ? panelWidth / 2 : std::clamp(x, lowest, highest);
  TextPrimitive t = text(x, 15.6, title, size, TextAnchor::Middle);
  t.weight = 700;
  return t;
}

ChartFrame::ChartFrame(VectorPanel p, const ChartOptions& options, double l, double t, TextWidth measure)
    : panel(std::move(p)),
      left(l),
      top(t),
      right(l + options.width),
      bottom(t + options.height),
      x_(options.x),
      y_(options.y),
      theme_(options.theme),
      measure_(std::move(measure)) {
  // The logs of the axis ends are computed once here and reused by each mapping call. A log axis
  // must arrive with positive ends and max above min; buildXYChart ensures this by running
  // repairAxis before it constructs the frame.
  if (x_.log) {
    lnX0_ = dmath::log(x_.min);
    lnX1_ = dmath::log(x_.max);
  }
  if (y_.log) {
    lnY0_ = dmath::log(y_.min);
    lnY1_ = dmath::log(y_.max);
  }
}

// Position along the axis, 0 at min and 1 at max, flipped when reversed. On a log axis from 1 to
// 100 the value 10 gives 0.5. Nothing is clamped: a value beyond the axis ends gives a fraction
// outside 0 to 1 and so a pixel outside the data area.
double ChartFrame::fraction(const Axis& axis, double lnMin, double lnMax, double value) const {
  double f = axis.log ? (dmath::log(value > 0 ? value : axis.min) - lnMin) / (lnMax - lnMin)
                      : (value - axis.min) / (axis.max - axis.min);
  return axis.reversed ? 1 - f : f;
}

double ChartFrame::xOf(double value) const { return left + fraction(x_, lnX0_, lnX1_, value) * (right - left); }

// Subtracts from the bottom edge because panel y grows downwards while data values grow upwards.
double ChartFrame::yOf(double value) const { return bottom - fraction(y_, lnY0_, lnY1_, value) * (bottom - top); }

void ChartFrame::add(Primitive primitive) { panel.items.push_back(std::move(primitive)); }

// The span must not view panel.items itself, as inserting a vector's own range into it is
// undefined.
void ChartFrame::add(std::span<const Primitive> primitives) {
  panel.items.insert(panel.items.end(), primitives.begin(), primitives.end());
}

void ChartFrame::line(std::span<const DataPoint> points, const std::string& colour, double width,
                      const std::vector<double>& dash) {
  std::vector<ScenePoint> mapped;
  for (const DataPoint& p : points) {
    // A skipped point leaves no gap: its finite neighbours are joined directly.
    if (!finite(p.x) || !finite(p.y)) continue;
    mapped.push_back({xOf(p.x), yOf(p.y)});
  }
  if (mapped.size() < 2) return;
  if (!dash.empty()) {
    // Paths carry no dash list, so a dashed curve is drawn as its segments.
    for (std::size_t i = 1; i < mapped.size(); ++i)
      add(segment(mapped[i - 1].x, mapped[i - 1].y, mapped[i].x, mapped[i].y, colour, width, dash));
    return;
  }
  PathPrimitive path;
  path.points = std::move(mapped);
  path.stroke = colour;
  path.width = width;
  add(std::move(path));
}

void ChartFrame::dots(std::span<const DataPoint> points, const std::string& colour, double r, bool filled) {
  const bool prism = theme_ && *theme_ == "prism";
  for (const DataPoint& p : points) {
    if (!finite(p.x) || !finite(p.y)) continue;
    CirclePrimitive c;
    c.cx = xOf(p.x);
    c.cy = yOf(p.y);
    c.r = r;
    if (filled) {
      c.fill = prism ? tintColour(colour, 0.55) : colour;
      // The rim is shaded from the original colour, not from the tinted prism fill, so it stays
      // darker than the fill.
      c.stroke = shadeColour(colour, 0.3);
      c.width = prism ? 1.15 : 0.9;
    } else {
      c.fill = "#ffffff";
      c.stroke = colour;
      c.width = 1.4;
    }
    add(std::move(c));
  }
}

// Builds one closed outline: along the upper curve in the order of xs, then back along the lower
// curve in reverse. With three triples, points 0 to 2 are upper and points 3 to 5 are lower,
// starting again at the last x. Joining both in forward order would make the outline cross itself.
// The shortest span sets how many triples are read.
void ChartFrame::band(std::span<const double> xs, std::span<const double> lower, std::span<const double> upper,
                      const std::string& fill) {
  std::size_t n = std::min({xs.size(), lower.size(), upper.size()});
  std::vector<ScenePoint> forward, backward;
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite(xs[i]) || !finite(lower[i]) || !finite(upper[i])) continue;
    forward.push_back({xOf(xs[i]), yOf(upper[i])});
    backward.push_back({xOf(xs[i]), yOf(lower[i])});
  }
  if (forward.size() < 2) return;
  PathPrimitive path;
  path.points = std::move(forward);
  path.points.insert(path.points.end(), backward.rbegin(), backward.rend());
  path.close = true;
  path.fill = fill;
  add(std::move(path));
}

// The order of lo and hi does not matter to the drawing, as both ends get the same cap.
// Ink-coloured bars keep their colour; others are darkened to stand out from marks of the same
// colour.
void ChartFrame::errorBar(double x, double lo, double hi, const std::string& colour, double cap) {
  if (!finite(x) || !finite(lo) || !finite(hi)) return;
  std::string stroke = colour == kInk ? colour : shadeColour(colour, 0.22);
  double xx = xOf(x), y0 = yOf(lo), y1 = yOf(hi);
  add(segment(xx, y0, xx, y1, stroke, 1.15));
  add(segment(xx - cap, y0, xx + cap, y0, stroke, 1.15));
  add(segment(xx - cap, y1, xx + cap, y1, stroke, 1.15));
}

void ChartFrame::hline(double v, const std::string& colour, const std::vector<double>& dash,
                       const std::optional<std::string>& label) {
  if (!finite(v)) return;
  // Rounding and adding 0.5 centres the 1 px stroke on a pixel row, so it does not straddle two.
  // The ticks and grid lines use the same rule and therefore line up with it.
  double yy = roundHalfUp(yOf(v)) + 0.5;
  add(segment(left, yy, right, yy, colour, 1, dash));
  if (label) add(text(right - 4, yy - 7, *label, 11, TextAnchor::End, TextBaseline::Alphabetic, colour));
}

void ChartFrame::vline(double v, const std::string& colour, const std::vector<double>& dash,
                       const std::optional<std::string>& label) {
  if (!finite(v)) return;
  double xx = roundHalfUp(xOf(v)) + 0.5;
  add(segment(xx, top, xx, bottom, colour, 1, dash));
  if (!label) return;
  // The label goes right of the line unless it would come within about 2 px of the data area's
  // edge. With right at 339 and the line at 336.5, any label flips and ends at 332.5.
  bool flip = xx + 6 + measure_(*label, 11) > right - 2;
  add(text(flip ? xx - 4 : xx + 4, top + 10, *label, 11, flip ? TextAnchor::End : TextAnchor::Start,
           TextBaseline::Middle, colour));
}

void ChartFrame::label(double x, double y, const std::string& s, TextAnchor anchor, const std::string& colour,
                       double size) {
  add(text(xOf(x), yOf(y), s, size, anchor, TextBaseline::Middle, colour));
}

// Takes the options by value because the axes are repaired in place; ticks, margins and frame all
// have to see the repaired ones.
ChartFrame buildXYChart(const std::string& panelId, ChartOptions options, const TextWidth& measure) {
  std::vector<std::string> notes;
  repairAxis(options.x, notes);
  repairAxis(options.y, notes);
  const std::optional<JournalTheme>& theme = options.theme;
  auto is = [&](const char* id) { return theme && *theme == id; };

  std::vector<AxisTick> xTicks = axisTicks(options.x);
  std::vector<AxisTick> yTicks = axisTicks(options.y);

  // Starts at 14 px so that very short tick labels still leave a usable left margin.
  double widest = 14;
  for (const AxisTick& t : yTicks) widest = std::max(widest, measure(t.label, 12));
  // Margins are rounded to whole pixels. Labels 20.16 px wide without a title give 20.16 * 1.15 +
  // 16 = 39.18, so 39.
  const double L = roundHalfUp(widest * 1.15 + 12 + (options.y.title ? 25.2 : 4));
  const double T = roundHalfUp(options.title ? 28.8 : 12);
  const bool legendRight = !options.legend.empty() && options.legendAt == "right";
  double legendColumn = 0;
  if (legendRight) {
    // A label starts 16 + 20 + 5 = 41 px right of the data area, and the panel extends 14 + 44 px
    // plus the label width, which leaves 17 px after the longest label.
    for (const LegendEntry& e : options.legend) legendColumn = std::max(legendColumn, measure(e.label, 12) + 44);
  }
  const double B = roundHalfUp(22.8 + (options.x.title ? 22.8 : 0));
  const double W = options.width, H = options.height;

  VectorPanel panel;
  panel.id = panelId;
  panel.width = L + W + 14 + legendColumn;
  panel.height = T + H + B;
  panel.plot = {L, T, W, H};
  panel.items.push_back(RectPrimitive{0, 0, panel.width, panel.height, "#ffffff", std::nullopt, 1});

  ChartFrame frame(std::move(panel), options, L, T, measure);
  // The notes were collected before a frame existed to hold them.
  frame.notes = std::move(notes);

  const bool grid = options.grid ? *options.grid : !isMinimalTheme(theme);
  const bool boxFrame = options.boxFrame ? *options.boxFrame : (is("cell") || is("lancet"));
  const double tickLength = themeTickLength(theme);
  const double axisWidth = is("prism") ? 1.3 : 1.2;

  for (const AxisTick& t : yTicks) {
    double yy = roundHalfUp(frame.yOf(t.value)) + 0.5;
    // Grid lines within 1 px of the top or bottom edge are left out, where they would coincide
    // with the frame or the axis line.
    if (grid && yy > T + 1 && yy < T + H - 1) frame.add(segment(L, yy, L + W, yy, "#f1f5f9", 0.85));
    frame.add(segment(L - tickLength, yy, L, yy, kInkText, 1.05));
    frame.add(text(L - 8, yy, t.label, 12, TextAnchor::End));
  }
  // Minus infinity lets the first label through wherever it falls.
  double previousRight = -std::numeric_limits<double>::infinity();
  for (const AxisTick& t : xTicks) {
    double xx = roundHalfUp(frame.xOf(t.value)) + 0.5;
    if (is("lancet") && grid && xx > L + 1 && xx < L + W - 1) frame.add(segment(xx, T, xx, T + H, "#f8fafc", 0.8));
    frame.add(segment(xx, T + H, xx, T + H + tickLength, kInkText, 1.05));
    // Labels that would run into the previous one are dropped; the tick marks stay.
    double half = measure(t.label, 12) / 2;
    // Compares with the last label drawn, not the last tick. For ticks 20 px apart and labels
    // 20.16 px wide, the second label starts at 9.92 against a limit of 10.08 + 4 and is dropped;
    // the third starts at 29.92 and is drawn.
    if (xx - half > previousRight + 4) {
      frame.add(text(xx, T + H + 14.4, t.label, 12, TextAnchor::Middle));
      previousRight = xx + half;
    }
  }
  if (boxFrame) {
    frame.add(segment(L, T + 0.5, L + W, T + 0.5, "#cbd5e1", 0.9));
    frame.add(segment(L + W - 0.5, T, L + W - 0.5, T + H, "#cbd5e1", 0.9));
  }
  // Runs 1 px past the data area so that it meets the bottom axis line and closes the corner.
  frame.add(segment(L + 0.5, T, L + 0.5, T + H + 1, kInkText, axisWidth));
  frame.add(segment(L, T + H + 0.5, L + W, T + H + 0.5, kInkText, axisWidth));

  if (options.y.title) {
    TextPrimitive title = text(11.4, T + H / 2, *options.y.title, 13, TextAnchor::Middle);
    title.rotate = -90;
    frame.add(std::move(title));
  }
  if (options.x.title)
    frame.add(text(L + W / 2, T + H + 34.8, *options.x.title, 13, TextAnchor::Middle, TextBaseline::Alphabetic));
  // The width is read from frame.panel, because the local panel has been moved from.
  if (options.title) frame.add(chartTitle(*options.title, L, W, frame.panel.width, measure));

  if (!options.legend.empty()) {
    if (!legendRight) {
      double widestLabel = 0;
      for (const LegendEntry& e : options.legend) widestLabel = std::max(widestLabel, measure(e.label, 11));
      // Label text starts 29 px inside the box, so the 34 px allowance leaves 5 px after the
      // widest label. The width is capped at 62% of the data area.
      frame.add(RectPrimitive{L + 6, T + 4, std::min(W * 0.62, widestLabel + 34),
                              double(options.legend.size()) * 17.4 + 8, "rgba(255,255,255,0.88)", "#e2e8f0", 0.75});
    }
    const bool prism = is("prism");
    for (std::size_t i = 0; i < options.legend.size(); ++i) {
      const LegendEntry& e = options.legend[i];
      double x0 = legendRight ? L + W + 16 : L + 10;
      double y = legendRight ? T + 10 + 19.2 * double(i) : T + 12 + 17.4 * double(i);
      frame.add(segment(x0, y, x0 + 20, y, e.color, 2, e.dash));
      if (e.marker) {
        // Same tint and rim shade as ChartFrame::dots, so the legend marker matches filled data
        // dots.
        frame.add(CirclePrimitive{x0 + 10, y, 3.1, prism ? tintColour(e.color, 0.55) : e.color,
                                  shadeColour(e.color, 0.3), 1});
      }
      frame.add(text(x0 + 25, y, e.label, legendRight ? 12 : 11, TextAnchor::Start));
    }
  }
  return frame;
}

}  // namespace tsy
