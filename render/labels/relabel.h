// The relabelling passes that run after a module has rendered: the user's renames, hidden
// labels and added free labels applied to the panels, and the renames carried into tables.
#pragma once

#include <vector>

#include "engine/catalogue/result_table.h"
#include "render/labels/text_labeller.h"
#include "render/labels/text_map.h"
#include "render/labels/text_settings.h"
#include "render/scene/render_result.h"

namespace tsy {

// A relabelled rendering and every label it offers for renaming.
struct RelabelledRender {
  RenderResult rendered{};
  std::vector<LabelRecord> labels{};
};

// Completes the label list from the rendering's texts, adds to renames every rename it
// learns and applies the settings' renames, hidden labels and added labels. The rendering
// is taken by value: pass it with std::move when it is not needed afterwards (its images
// are large).
RelabelledRender relabel(RenderResult result, std::vector<LabelRecord> labels,
                         const TextSettings& settings, TextMap& renames);

// Replaces every string cell whose whole value is a renamed text.
std::vector<ResultTable> relabelTables(std::vector<ResultTable> tables, const TextMap& renames);

}  // namespace tsy
