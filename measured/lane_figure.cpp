/*
 * Turns a finished lane work-up into the panels of one framed figure. laneFrameInput is the entry
 * point: it draws the image panel, then one profile panel per region, then a bar panel of relative
 * amounts, and attaches the measured-data record. The panels are tied together by the region's
 * index in spec.rois, which picks its colour, its bands and its row of values, so that index must
 * be passed on unchanged. Lanes share one horizontal scale in both kinds of chart, where
 * zero-based lane i covers i to i + 1. The image panel places regions as fractions of the box that
 * laneImageBox computes.
 */
#include "measured/lane_figure.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/app_info.h"
#include "engine/text/number_text.h"
#include "render/chart/xy_chart.h"
#include "render/scene/colour.h"
#include "render/surface/canvas_font.h"

namespace tsy::measured {

namespace {

constexpr std::array<const char*, 12> kRegionColours = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                        "#E69F00", "#56B4E9", "#000000", "#999999",
                                                        "#882255", "#44AA99", "#DDCC77", "#332288"};

// Colours repeat after twelve regions: index 12 gets the colour of index 0 again.
std::string regionColour(std::size_t index) { return kRegionColours[index % kRegionColours.size()]; }

// An alpha of 0x33 / 255 is 51 / 255 = 0.2. A colour that does not parse falls back to black.
std::string translucent(const std::string& hex) {
  const RgbBytes c = parseHexColour(hex).value_or(RgbBytes{0, 0, 0});
  return rgbaColour(c[0], c[1], c[2], 0x33 / 255.0);
}

// The labels list may be shorter than the lane count; a lane with no label or an empty one shows
// its one-based number, so lane 0 becomes "1".
std::string laneName(const LaneSpec& spec, std::size_t lane) {
  return lane < spec.labels.size() && !spec.labels[lane].empty() ? spec.labels[lane] : std::to_string(lane + 1);
}

constexpr double kMaxImageDrawHeight = 1200;

// The drawn width follows the preview but stays within 320 to 560, so a 900 pixel preview is drawn
// 560 wide.
double previewWidthOf(const HeldImage& image) { return std::clamp(static_cast<double>(image.previewWidth), 320.0, 560.0); }

// Draws the image with its regions on top. Items are appended back to front: white ground,
// picture, frame, then the outlines and text that must stay visible over the picture.
VectorPanel imagePanel(const LaneWorkup& w) {
  const HeldImage& image = *w.image;
  const PlotBox box = laneImageBox(image);
  const double u = box.width;
  const double f = box.height;
  VectorPanel p;
  p.id = "image";
  p.width = u + 2;
  // The extra 26 is the 22 above the picture, where the lane labels sit, plus 4 below it.
  p.height = f + 26;
  p.plot = box;
  p.items.push_back(RectPrimitive{0, 0, p.width, p.height, std::string("#ffffff"), std::nullopt, 1});
  ImagePrimitive picture;
  picture.x = 1;
  picture.y = 22;
  picture.w = u;
  picture.h = f;
  picture.width = image.previewWidth;
  picture.height = image.previewHeight;
  picture.rgb = image.preview;
  picture.smooth = true;
  p.items.push_back(std::move(picture));
  p.items.push_back(RectPrimitive{0.5, 21.5, u + 1, f + 1, std::nullopt, std::string("#555555"), 1});

  const LaneSpec& spec = w.spec;
  for (std::size_t r = 0; r < spec.rois.size(); ++r) {
    const LaneRegion& roi = spec.rois[r];
    const std::string colour = regionColour(r);
    // Region coordinates are fractions of the image, so they are scaled by the drawn size and
    // shifted by the box's origin (1, 22), the same offsets the picture uses.
    const double left = 1 + roi.x * u;
    const double top = 22 + roi.y * f;
    const double width = roi.w * u;
    const double height = roi.h * f;
    p.items.push_back(RectPrimitive{left, top, width, height, std::nullopt, colour, 1.4});
    // Starts at 1 because the region's outline already marks the outer edges; n lanes need n - 1
    // separators.
    for (int i = 1; i < spec.lanes; ++i) {
      const double x = left + width * i / spec.lanes;
      p.items.push_back(LinePrimitive{x, top, x, top + height, colour, 0.8, {3, 2}});
    }
    TextPrimitive name;
    name.x = left + 3;
    // The name goes above its region unless it would come too close to the lane labels. With top =
    // 25, top - 6 = 19 is under 28, so the name moves to 8 below the region's lower edge.
    name.y = top - 6 < 28 ? top + height + 8 : top - 6;
    name.text = roi.name;
    name.size = 10.5;
    name.weight = 700;
    name.anchor = TextAnchor::Start;
    name.baseline = TextBaseline::Middle;
    name.fill = colour;
    p.items.push_back(std::move(name));
  }
  // Lane labels are centred on the lanes of the first region alone. With x = 0.1, w = 0.8 and four
  // lanes, lane 0 is centred at 0.1 + 0.8 * 0.5 / 4 = 0.2 of the picture's width.
  if (!spec.rois.empty()) {
    const LaneRegion& first = spec.rois.front();
    for (int i = 0; i < spec.lanes; ++i) {
      TextPrimitive label;
      label.x = 1 + (first.x + first.w * (i + 0.5) / spec.lanes) * u;
      label.y = 10;
      label.text = laneName(spec, static_cast<std::size_t>(i));
      label.size = 10;
      label.anchor = TextAnchor::Middle;
      label.baseline = TextBaseline::Middle;
      label.fill = "#222222";
      p.items.push_back(std::move(label));
    }
  }
  return p;
}

// Allows 46 per lane within limits: five lanes or fewer get 260, eight get 368, twelve or more get
// 520.
double chartWidth(int lanes) { return std::clamp(lanes * 46.0, 260.0, 520.0); }

Axis laneAxis(const LaneSpec& spec, bool en) {
  Axis x;
  x.min = 0;
  x.max = spec.lanes;
  x.title = en ? "Lane" : "泳道";
  std::vector<AxisTick> ticks;
  // Ticks stand at i + 0.5, the middle of each lane's unit interval.
  for (int i = 0; i < spec.lanes; ++i) ticks.push_back({i + 0.5, laneName(spec, static_cast<std::size_t>(i))});
  x.ticks = std::move(ticks);
  return x;
}

// Draws the profiles of one region side by side, each squeezed into its lane's interval. The bands
// are walked twice: first for a common vertical range, then to draw against the finished chart.
VectorPanel profilePanel(const LaneWorkup& w, std::size_t region, bool en) {
  const LaneSpec& spec = w.spec;
  double lowest = 0;
  // The tiny positive start keeps the axis from collapsing to zero height when the region has no
  // bands or no value above zero.
  double highest = 1e-6;
  for (const Band& b : w.result.bands) {
    if (b.region != region) continue;
    for (const double v : b.profile) {
      // One infinite value would otherwise stretch the axis without bound.
      if (!std::isfinite(v)) continue;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  ChartOptions o;
  o.width = chartWidth(spec.lanes);
  o.height = 150;
  o.title = spec.rois[region].name + (en ? " · lane profile" : " · 泳道剖面");
  o.grid = false;
  o.x = laneAxis(spec, en);
  o.y.min = lowest;
  o.y.max = 1.08 * highest;
  o.y.title = en ? "Signal (grey level)" : "信号（灰度）";
  ChartFrame chart = buildXYChart("profile-" + std::to_string(region + 1), o, estimateTextWidth);

  const std::string colour = regionColour(region);
  for (const Band& b : w.result.bands) {
    if (b.region != region) continue;
    const std::size_t d = b.profile.size();
    std::vector<double> xs(d);
    std::vector<double> upper(d);
    std::vector<DataPoint> profile(d);
    std::vector<DataPoint> baseline(d);
    for (std::size_t j = 0; j < d; ++j) {
      // Samples span 0.08 to 0.92 of the lane, which leaves a gap between neighbours. For lane 2
      // with five samples x runs 2.08, 2.29, 2.5, 2.71, 2.92. The divisor is at least 1, so a
      // single sample does not divide by zero.
      xs[j] = static_cast<double>(b.lane) + 0.08 + 0.84 * static_cast<double>(j) / static_cast<double>(std::max<std::size_t>(1, d - 1));
      // Taking the larger of the two keeps the fill from dropping below the baseline where the
      // profile dips under it.
      upper[j] = std::max(b.profile[j], b.baseline[j]);
      profile[j] = {xs[j], b.profile[j]};
      baseline[j] = {xs[j], b.baseline[j]};
    }
    if (b.lane > 0) {
      const double x = chart.xOf(static_cast<double>(b.lane));
      chart.add(LinePrimitive{x, chart.top, x, chart.bottom, "#dddddd", 1, {}});
    }
    // The fill goes in before the two lines so that they stay on top of it. A lane without a
    // detected band gets no fill and a grey profile.
    if (b.detected && d >= 2) chart.band(xs, b.baseline, upper, translucent(colour));
    chart.line(baseline, "#888888", 1, {3, 2});
    chart.line(profile, b.detected ? colour : "#aaaaaa", 1.3);
  }
  // The explicit move is needed because a member of a local object is not moved out on return by
  // itself.
  return std::move(chart.panel);
}

// Values normalised to the control take precedence when present. The result refers into w, so w
// must outlive it.
const std::vector<std::vector<std::optional<double>>>& shownValues(const LaneWorkup& w) {
  return w.result.normalized ? *w.result.normalized : w.result.relative;
}

// Draws grouped bars, one group per lane and one bar per region in `shown`. That list holds region
// indices, not positions, so colours and names still match the other panels when the control is
// left out.
VectorPanel relativePanel(const LaneWorkup& w, const std::vector<std::size_t>& shown, bool en) {
  const LaneSpec& spec = w.spec;
  const auto& values = shownValues(w);
  double largest = 0;
  for (const std::size_t r : shown) {
    for (const auto& v : values[r]) {
      if (v && std::isfinite(*v)) largest = std::max(largest, *v);
    }
  }
  // The floor of 1.1 keeps the reference level of 1 inside the plot even if the largest value is
  // small; the axis then ends at 1.21.
  const double m = std::max(1.1, largest);
  const std::string reference = std::to_string(spec.reference + 1);
  ChartOptions o;
  o.width = chartWidth(spec.lanes);
  o.height = 170;
  if (spec.control >= 0) {
    const std::string& control = spec.rois[static_cast<std::size_t>(spec.control)].name;
    o.title = en ? "Relative amount (normalised to " + control + "; lane " + reference + " = 1)"
                 : "相对量（经「" + control + "」校正，第 " + reference + " 道 = 1）";
  } else {
    o.title = en ? "Relative amount (lane " + reference + " = 1)" : "相对量（第 " + reference + " 道 = 1）";
  }
  o.x = laneAxis(spec, en);
  o.y.min = 0;
  o.y.max = 1.1 * m;
  o.y.title = en ? "Relative amount" : "相对量";
  if (shown.size() > 1) {
    for (const std::size_t r : shown) o.legend.push_back({spec.rois[r].name, regionColour(r), {}, false});
  }
  ChartFrame chart = buildXYChart("relative", o, estimateTextWidth);
  const double n = static_cast<double>(shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const std::size_t r = shown[k];
    for (int i = 0; i < spec.lanes; ++i) {
      // Bars share the stretch from 0.12 to 0.88 of the lane. With two regions in lane 0 the first
      // takes 0.12 to 0.50 and the second 0.50 to 0.88.
      const double from = i + 0.12 + static_cast<double>(k) * 0.76 / n;
      const double to = i + 0.12 + static_cast<double>(k + 1) * 0.76 / n;
      const std::optional<double> v = static_cast<std::size_t>(i) < values[r].size() ? values[r][static_cast<std::size_t>(i)] : std::nullopt;
      if (v && std::isfinite(*v)) {
        const double x0 = chart.xOf(from);
        // One unit less on the right separates adjacent bars; the width is held at zero or more
        // below in case a bar is narrower than that.
        const double x1 = chart.xOf(to) - 1;
        const double y0 = chart.yOf(*v);
        const double y1 = chart.yOf(0);
        chart.add(RectPrimitive{x0, std::min(y0, y1), std::max(0.0, x1 - x0), std::abs(y1 - y0), regionColour(r),
                                std::string("#333333"), 0.8});
      } else {
        // A missing or non-finite value gets a dash just above the axis, so it cannot be mistaken
        // for a bar of height zero.
        chart.label((from + to) / 2, 0.04 * m, "—", TextAnchor::Middle, "#888888", 11);
      }
    }
  }
  return std::move(chart.panel);
}

const char* baselineWords(LaneBaseline b, bool en) {
  switch (b) {
    case LaneBaseline::minimum: return en ? "lowest value" : "取最低值";
    case LaneBaseline::none: return en ? "none" : "不扣";
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case LaneBaseline::ends: break;
  }
  return en ? "line between the two ends" : "取两端连线";
}

}  // namespace

PlotBox laneImageBox(const HeldImage& image) {
  // A preview of 900 x 600 gives u = 560 and f = 373. One of 200 x 900 gives 320 x 1440, which is
  // over the limit and becomes 267 x 1200.
  double u = previewWidthOf(image);
  double f = image.previewWidth > 0 ? roundHalfUp(image.previewHeight * u / image.previewWidth) : 1;
  // A strip-shaped image keeps its aspect but never makes a panel taller than a page or flat.
  if (f > kMaxImageDrawHeight) {
    u = std::max(1.0, roundHalfUp(u * kMaxImageDrawHeight / f));
    f = kMaxImageDrawHeight;
  }
  return {1, 22, u, std::max(1.0, f)};
}

std::string laneDetail(const LaneSpec& spec, Language lang) {
  const bool en = lang == Language::En;
  const std::string regions = std::to_string(spec.rois.size());
  const std::string lanes = std::to_string(spec.lanes);
  return en ? regions + " region(s) × " + lanes + " lane(s), baseline: " + baselineWords(spec.baseline, true)
            : regions + " 个区域 × " + lanes + " 道，基线" + baselineWords(spec.baseline, false);
}

// Needs w.image to be set, since both the image panel and the record read through it.
FrameInput laneFrameInput(const LaneWorkup& w, double scale, Language lang) {
  const bool en = lang == Language::En;
  FrameInput in;
  in.panels.push_back(imagePanel(w));
  for (std::size_t r = 0; r < w.spec.rois.size(); ++r) in.panels.push_back(profilePanel(w, r, en));
  std::vector<std::size_t> shown;
  for (std::size_t r = 0; r < w.spec.rois.size(); ++r) {
    // A negative control matches no index, so every region is shown. If the control is the sole
    // region, the list stays empty and the bar panel is left out.
    if (static_cast<int>(r) != w.spec.control) shown.push_back(r);
  }
  if (!shown.empty()) in.panels.push_back(relativePanel(w, shown, en));
  // Up to two panels stand in one row; from three on the grid has two columns.
  in.layout = GridLayout{in.panels.size() > 2 ? 2 : static_cast<int>(in.panels.size())};
  in.scale = scale;
  in.origin = FrameOrigin::Measured;
  MeasuredRecord record;
  record.sourceName = w.image->name;
  record.detail = laneDetail(w.spec, lang);
  record.lang = lang;
  in.record = std::move(record);
  return in;
}

}  // namespace tsy::measured
