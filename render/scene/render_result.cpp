/*
 * Settles which panel layout applies to a render result and names the hit kinds.
 */
#include "render/scene/render_result.h"

#include <algorithm>

namespace tsy {

PanelLayout effectiveLayout(const RenderResult& result) {
  if (result.layout) {
    if (const auto* grid = std::get_if<GridLayout>(&*result.layout)) return *grid;
    // One vector panel among the rasters is enough to drop the stack and end at three columns.
    bool allRaster = std::all_of(result.panels.begin(), result.panels.end(),
                                 [](const Panel& p) { return std::holds_alternative<RasterPanel>(p); });
    if (allRaster) return *result.layout;
  }
  return GridLayout{3};
}

std::string_view hitKindName(HitKind kind) { return kind == HitKind::Mean ? "mean" : "point"; }

}  // namespace tsy
