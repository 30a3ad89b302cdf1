/*
 * Turns a measured figure input into one chart panel and its frame. Style settings are read
 * leniently from JSON and joined with the groups, summaries and comparisons in one options object,
 * from which the chart is built. measuredFrameInput stops before composing, and measuredFigure
 * passes its result on to frame(). Both dereference the dataset and analysis pointers, so these
 * must be set first.
 */
#include "measured/measured_figure.h"

#include "modules/stats/value_domain.h"
#include "render/chart/group_chart.h"
#include "render/chart/palettes.h"
#include "render/frame/figure_frame.h"
#include "render/surface/canvas_font.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

// A value of the wrong JSON type counts as absent, so get() is never asked for a type it would
// throw on; flagOf and numberOf follow the same rule.
std::string textOf(const json& style, const char* key, const char* fallback) {
  const auto it = style.find(key);
  return it != style.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flagOf(const json& style, const char* key, bool fallback) {
  const auto it = style.find(key);
  return it != style.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

double numberOf(const json& style, const char* key, double fallback) {
  const auto it = style.find(key);
  return it != style.end() && it->is_number() ? it->get<double>() : fallback;
}

// Only the three pickable palettes of the measured form; any other key draws in okabe.
std::string paletteKey(const std::string& key) {
  return key == "grey" || key == "okabe" || key == "classic" ? key : "okabe";
}

}  // namespace

std::string measuredYTitle(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + "（" + unit + "）";
}

FrameInput measuredFrameInput(const MeasuredFigureInput& in) {
  const stats::GroupDataset& set = *in.dataset;
  const stats::GroupAnalysis& analysis = *in.analysis;
  const json& style = in.style;

  GroupChartOptions o;
  o.kind = groupChartKind(textOf(style, "chart", "bar"));
  o.errorBar = errorBarKind(textOf(style, "errorBar", "sd"));
  o.showPoints = flagOf(style, "showPoints", true);
  o.log = flagOf(style, "log", false);
  o.zeroBased = o.kind == GroupChartKind::Bar;
  o.theme = "prism";
  o.yTitle = in.yTitle;
  if (const std::string title = textOf(style, "title", ""); !title.empty()) o.title = title;
  // Manual limits need an explicit false in yAuto. A limit left out takes its default: yMin 2
  // without yMax gives an axis from 2 to 10.
  if (!flagOf(style, "yAuto", true)) {
    o.yMin = numberOf(style, "yMin", 0);
    o.yMax = numberOf(style, "yMax", 10);
  }
  if (!in.rescaled) {
    if (const stats::DataKind* kind = stats::findDataKind(set.spec.type)) {
      const statchart::ValueDomain domain = statchart::valueDomain(*kind, in.decimals, in.lower, in.upper);
      // A domain end at plus or minus kValueLimit means unbounded and sets nothing; "positive"
      // gets no floor whatever its domain says.
      if (kind->id != "positive" && domain.lo > -statchart::kValueLimit) o.floor = domain.lo;
      if (domain.hi < statchart::kValueLimit) o.ceiling = domain.hi;
    }
  }
  const std::string palette = paletteKey(textOf(style, "palette", "okabe"));
  for (std::size_t i = 0; i < set.groups.size(); ++i) {
    ChartGroup g;
    g.label = set.groups[i].name;
    g.values = set.groups[i].values;
    // Summaries and imputed flags are matched to groups by index and may be shorter; a group past
    // their end keeps the ChartGroup defaults.
    if (i < analysis.summaries.size()) g.summary = analysis.summaries[i];
    g.color = paletteColour(palette, i);
    if (i < in.imputed.size()) g.flagged = in.imputed[i];
    o.groups.push_back(std::move(g));
  }
  for (const stats::Comparison& c : analysis.comparisons) o.brackets.push_back({c.a, c.b, c.label});

  GroupChart chart = buildGroupChart("chart", o, estimateTextWidth);
  FrameInput frameInput;
  frameInput.panels.push_back(std::move(chart.panel));
  frameInput.layout = GridLayout{1};
  frameInput.scale = in.scale;
  frameInput.origin = FrameOrigin::Measured;
  frameInput.record = in.record;
  frameInput.svg = in.svg;
  return frameInput;
}

ComposedFigure measuredFigure(const MeasuredFigureInput& in) { return frame(measuredFrameInput(in)); }

}  // namespace tsy::measured
