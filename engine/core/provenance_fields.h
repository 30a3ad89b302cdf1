// The embedded text keys of a simulated figure, in the order every PNG and SVG writes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/simulation_engine.h"

namespace tsy {

using TextFields = std::vector<std::pair<std::string, std::string>>;

// "tsy:data_origin" ... "tsy:check_code" (and "tsy:blueprint_sha256" for blueprint specs).
TextFields simulatedProvenanceFields(const ResolvedSpec& resolved, const GeneratedSet& generated);

// Title, Description and Software followed by the provenance fields: a simulated PNG's text.
TextFields simulatedPngText(const ResolvedSpec& resolved, const GeneratedSet& generated);

// The figure title: the module name in the figure's language, a space, the seed code.
std::string simulatedTitle(const ResolvedSpec& resolved);

}  // namespace tsy
