// The calibration pattern's panels: the field in grey and, optionally, in pseudocolour, with
// the PSF readout, a scale bar and a crosshair on the first spot.
#pragma once

#include <nlohmann/json.hpp>

#include "modules/foundation/generate.h"
#include "modules/module_definition.h"

namespace tsy::foundation {

RenderResult render(const FoundationData& data, const nlohmann::json& style, RenderContext& context);

}  // namespace tsy::foundation
