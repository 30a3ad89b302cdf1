// The data kind a column of measured values looks like, with its bounds and the reason shown
// to the user beside the suggestion.
#pragma once

#include <span>
#include <string_view>

#include "measured/table_types.h"

namespace tsy::measured {

// From the usable values, the table unit, the user's variable name and whether any cell was
// written with "%"; the first matching rule wins (percent, score, count, fraction, positive,
// continuous).
KindSuggestion suggestKind(std::span<const double> values, std::string_view unit, std::string_view variableName,
                           bool percentFlag);

}  // namespace tsy::measured
