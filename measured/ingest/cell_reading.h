// What one cell of an imported table reads as: a number, a non-detect, a missing entry, or
// something that is not a value at all.
#pragma once

#include <string_view>

#include "measured/table_types.h"

namespace tsy::measured {

// Classifies a cell text after trimming it and writing U+2212 as "-". A non-detect limit of
// zero or below ("<0") reads as a non-detect without limit: such a limit cannot be substituted.
CellReading readCell(std::string_view text);

}  // namespace tsy::measured
