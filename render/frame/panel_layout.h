// Placing a rendering's panels: the grid of titled cells and the blot-style stack of raster
// strips on shared lane columns, measured first and drawn at a chosen origin.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/frame/frame_types.h"
#include "render/scene/drawing_surface.h"
#include "render/scene/render_result.h"

namespace tsy {

// What drawing panels adds to a figure's bookkeeping.
struct FrameCollector {
  std::vector<PanelRect> panelRects{};
  std::vector<TagReport> tags{};
  std::vector<FigureRect> tagRects{};
};

// A measured arrangement of panels; draw paints it with its top-left corner at (x, y).
// panelsWidth and panelsHeight span the panels alone, without titles and labels.
struct LaidOutPanels {
  double width = 0;
  double height = 0;
  double panelsWidth = 0;
  double panelsHeight = 0;
  std::function<void(DrawingSurface& surface, double x, double y, FrameCollector& collector)> draw;
};

// A panel's size on the figure: vector panels scaled (at least 1 px), raster panels as they are.
double panelFigureWidth(const Panel& panel, double scale);
double panelFigureHeight(const Panel& panel, double scale);

// Panels in a grid (3 columns without a grid layout). The panels must outlive the result.
LaidOutPanels gridLayout(const std::vector<Panel>& panels, double scale, std::optional<GridLayout> grid);

// Raster strips stacked on the layout's lane columns; text is measured on the given surface.
// The panels (all raster) and the layout must outlive the result.
LaidOutPanels stackLayout(const std::vector<Panel>& panels, double scale, const StackLayout& layout,
                          DrawingSurface& measuring);

// The stack when the layout is a stack and every panel is raster, otherwise the grid.
// The panels and layout must outlive the result.
LaidOutPanels layoutPanels(const std::vector<Panel>& panels, const std::optional<PanelLayout>& layout, double scale,
                           DrawingSurface& measuring);

// Joins whole items with the separator into lines no wider than width in the surface's
// current font; an item wider than width stands alone on its line.
std::vector<std::string> wrapItems(DrawingSurface& surface, const std::vector<std::string>& items,
                                   std::string_view separator, double width);

}  // namespace tsy
