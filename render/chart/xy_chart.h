// The XY chart builder: margins, axes, ticks, grid, frame, title and legend of a curve or
// scatter panel, and the frame through which a module adds its data marks.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/chart/axis_ticks.h"
#include "render/chart/journal_theme.h"
#include "render/chart/text_width.h"
#include "render/scene/primitive.h"
#include "render/scene/render_result.h"

namespace tsy {

// One legend line: a short stroke in the colour (dashed when dash is set), an optional marker.
struct LegendEntry {
  std::string label{};
  std::string color{};
  std::vector<double> dash{};
  bool marker = false;
};

// What an XY chart is built from; width and height are the data area at scale 1.
struct ChartOptions {
  double width = 400;
  double height = 250;
  Axis x{};
  Axis y{};
  std::optional<std::string> title{};
  std::optional<JournalTheme> theme{};
  std::vector<LegendEntry> legend{};
  std::string legendAt = "right";  // anything else puts the legend inside the data area
  std::optional<bool> grid{};      // overrides the theme
  std::optional<bool> boxFrame{};  // overrides the theme
};

// A point in data coordinates.
struct DataPoint {
  double x = 0;
  double y = 0;
};

// A finished chart panel plus the mappings and helpers that add data marks to it.
class ChartFrame {
 public:
  ChartFrame(VectorPanel panel, const ChartOptions& options, double left, double top, TextWidth measure);

  VectorPanel panel;
  double left, top, right, bottom;  // data area edges in panel px
  std::vector<std::string> notes;   // what the builder had to change, for the user

  // Data value to panel px; on a log axis non-positive values map to the axis minimum.
  double xOf(double value) const;
  double yOf(double value) const;

  // Appends primitives as given.
  void add(Primitive primitive);
  void add(std::span<const Primitive> primitives);

  // A polyline through the finite points; with a dash list one dashed segment per pair.
  void line(std::span<const DataPoint> points, const std::string& colour, double width = 1.6,
            const std::vector<double>& dash = {});
  // One circle per finite point; hollow dots are white with a coloured rim.
  void dots(std::span<const DataPoint> points, const std::string& colour, double r = 3, bool filled = true);
  // A filled area between lower and upper over xs (at least two finite triples).
  void band(std::span<const double> xs, std::span<const double> lower, std::span<const double> upper,
            const std::string& fill);
  // A vertical error bar from lo to hi with caps of half width cap.
  void errorBar(double x, double lo, double hi, const std::string& colour = std::string(kInk), double cap = 4);
  // A dashed reference line across the data area at value v, with an optional label.
  void hline(double v, const std::string& colour = "#64748b", const std::vector<double>& dash = {5, 4},
             const std::optional<std::string>& label = std::nullopt);
  // A dashed reference line over the data height at value v, with an optional label.
  void vline(double v, const std::string& colour = "#64748b", const std::vector<double>& dash = {5, 4},
             const std::optional<std::string>& label = std::nullopt);
  // Text at a data point, vertically centred.
  void label(double x, double y, const std::string& text, TextAnchor anchor = TextAnchor::Start,
             const std::string& colour = std::string(kInk), double size = 12);

 private:
  double fraction(const Axis& axis, double lnMin, double lnMax, double value) const;

  Axis x_, y_;
  double lnX0_ = 0, lnX1_ = 0, lnY0_ = 0, lnY1_ = 0;
  std::optional<JournalTheme> theme_;
  TextWidth measure_;
};

// Builds the panel: tick lists, margins from the measured tick labels and titles, grid,
// ticks, frame, axis lines, titles and legend. A log axis whose minimum is not positive is
// moved to max / 100 (with a note); an empty or non-finite axis span is widened.
ChartFrame buildXYChart(const std::string& panelId, ChartOptions options, const TextWidth& measure);

// Centres a chart title over the data area, shrinking it to fit the panel (never below
// 9.5 px) and keeping it 7 px inside both panel edges.
TextPrimitive chartTitle(const std::string& title, double dataLeft, double dataWidth, double panelWidth,
                         const TextWidth& measure);

}  // namespace tsy
