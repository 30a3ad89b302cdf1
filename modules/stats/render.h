// The statistical chart's figure: one group comparison chart with significance brackets, the
// drag targets of means and points, and the notes about pins, exact moments and tests.
#pragma once

#include <nlohmann/json.hpp>

#include "modules/module_definition.h"
#include "modules/stats/generate.h"

namespace tsy::statchart {

RenderResult render(const StatsData& data, const nlohmann::json& style, RenderContext& context);

}  // namespace tsy::statchart
