// What a module's render returns: panels, their layout, notes and the hit groups behind the
// draggable handles; plus the SVG metadata record that exports attach.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "render/scene/float_image.h"
#include "render/scene/primitive.h"

namespace tsy {

// Box of a panel's data area, in panel coordinates.
struct PlotBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// A panel drawn from a scene; width and height are its size at scale 1.
struct VectorPanel {
  std::string id{};
  std::string title{};  // may be empty
  double width = 0;
  double height = 0;
  Scene items{};
  PlotBox plot{};
};

// A tick beside a strip of a stack layout: y in panel pixels and its label.
struct SideTick {
  double y = 0;
  std::string label{};
};

// Texts and ticks beside a raster panel in a stack layout.
struct RasterSide {
  std::optional<std::string> left{};
  std::optional<std::string> right{};
  std::vector<SideTick> ticks{};
};

// A panel of final pixels (already rendered at the requested scale).
struct RasterPanel {
  std::string id{};
  std::optional<std::string> title{};
  int width = 0;
  int height = 0;
  FloatImage rgb{};  // exactly width * height * 3 values
  bool frameless = false;
  std::optional<RasterSide> side{};
};

// One panel of a render result.
using Panel = std::variant<VectorPanel, RasterPanel>;

// Panels in a grid of the given number of columns.
struct GridLayout {
  int columns = 3;
};

// A bracket over the columns from..to of a stack layout.
struct StackBracket {
  int from = 0;
  int to = 0;
  std::string label{};
};

// A named row of one text per column above the strips of a stack layout.
struct StackMatrixRow {
  std::string name{};
  std::vector<std::string> cells{};
};

// Raster strips stacked on shared lane columns (blots and gels).
struct StackLayout {
  std::optional<std::string> title{};
  std::vector<double> columnCenters{};  // panel pixels
  std::vector<std::string> columnLabels{};
  std::vector<StackBracket> brackets{};
  std::vector<StackMatrixRow> matrix{};
};

// How the panels of a result are arranged.
using PanelLayout = std::variant<GridLayout, StackLayout>;

// The value axis of a hit group: panel y of its ends and the data values there.
struct HitAxis {
  double y0 = 0, y1 = 0;
  double v0 = 0, v1 = 0;
  bool log = false;
};

// Whether a hit target moves a group mean or a single value.
enum class HitKind { Mean, Point };

// A grab area on a vector panel, in panel coordinates.
struct HitTarget {
  HitKind kind = HitKind::Point;
  int group = 0;
  int index = -1;  // value index in the group; -1 for a mean
  double x = 0, y = 0;
  double rx = 0, ry = 0;  // half sizes of the grab area
  double value = 0;       // plotted value
  bool locked = false;
};

// The draggable targets of one vector panel and the axis that maps rows to values.
struct HitGroup {
  std::string panelId{};
  HitAxis axis{};
  std::vector<HitTarget> targets{};
  double factor = 0;  // display scale the plotted values carry; 0 means none
};

// A hit target placed on the composed figure (figure pixels), as the interface receives it.
struct Handle {
  HitKind kind = HitKind::Point;
  int group = 0;
  int index = -1;
  double x = 0, y = 0;
  double rx = 0, ry = 0;
  double value = 0;  // in the module's own units
  double factor = 0;
  bool locked = false;
  HitAxis axis{};  // y0, y1 in figure pixels
};

// What a module's render returns; panels is never empty.
struct RenderResult {
  std::vector<Panel> panels{};
  std::optional<PanelLayout> layout{};
  std::vector<std::string> notes{};
  std::vector<HitGroup> hits{};
};

// Where a panel landed on the figure (figure pixels).
struct PanelRect {
  std::string id{};
  double x = 0, y = 0, width = 0, height = 0;
};

// Title, description and provenance fields of an SVG export; fields keep insertion order.
struct SvgMeta {
  std::string title{};
  std::string description{};
  std::vector<std::pair<std::string, std::string>> fields{};
};

// The layout that applies: a stack only when asked for and every panel is raster,
// otherwise the requested grid, otherwise a grid of 3 columns.
PanelLayout effectiveLayout(const RenderResult& result);

// "mean" or "point".
std::string_view hitKindName(HitKind kind);

}  // namespace tsy
