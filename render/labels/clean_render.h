// The clean rendering that the clean view modes show: the module rendered again with its
// annotations switched off, reduced to its pictures or stripped of statistics marks, then
// relabelled with the user's renames and hidden labels.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "render/labels/text_settings.h"
#include "render/scene/render_result.h"

namespace tsy {

// Renders the module's dataset with the given style (scale and labeller bound by the caller).
// This is all of the module contract that the clean rendering needs.
using StyledRender = std::function<RenderResult(const nlohmann::json& style)>;

// A copy of the style with every annotation switched off and `__clean` set.
nlohmann::json cleanStyle(const nlohmann::json& style, std::string_view moduleId);

// A significance star, ns, a named test, a P, q, FDR or effect-size value or a threshold note.
bool isStatisticsAnnotation(std::string_view text);

// A vector panel without the texts and brackets above its plot and without statistics marks.
VectorPanel stripAnnotations(VectorPanel panel);

// The annotated-free result reduced by module (blot strips, stained images, pictures cut out
// of vector panels, or every panel stripped).
RenderResult reduceToClean(RenderResult rendered, std::string_view moduleId);

// The whole clean rendering: render with cleanStyle, reduce, then relabel with the settings'
// language, renames and hidden labels (no added labels, a fresh rename map).
RenderResult cleanRender(std::string_view moduleId, const StyledRender& render, const nlohmann::json& style,
                         const TextSettings& settings);

}  // namespace tsy
