// Turns scenes and panels into DrawingSurface calls; the one place primitives are drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/scene/drawing_surface.h"
#include "render/scene/primitive.h"
#include "render/scene/render_result.h"

namespace tsy {

// Paints every primitive in list order in the surface's current coordinates. Primitives
// with a number that is not finite, and paths of fewer than two points, draw nothing.
void paintScene(DrawingSurface& surface, const Scene& scene);

// Paints a vector panel at (x, y) at the figure scale, clipped to its size on the figure
// (max(1, round(size * scale))), and appends its rectangle to panelRects.
void paintVectorPanel(DrawingSurface& surface, const VectorPanel& panel, double x, double y, double scale,
                      std::vector<PanelRect>& panelRects);

// Puts a raster panel's pixels 1:1 at (x, y), strokes the hairline border unless frameless,
// and appends its rectangle to panelRects. Throws Failure when the pixel values do not
// match the panel size.
void paintRasterPanel(DrawingSurface& surface, const RasterPanel& panel, int x, int y,
                      std::vector<PanelRect>& panelRects);

// The text a text primitive shows: "P=<", "p = < " and the like read "P < ".
std::string displayedText(std::string_view text);

// "{weight} {size}px {families}", the canvas font shorthand.
std::string fontShorthand(int weight, double sizePx, std::string_view families);

}  // namespace tsy
