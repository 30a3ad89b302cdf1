// The calibration pattern's two result tables: spot readouts and numeric-layer statistics.
#pragma once

#include <vector>

#include "engine/base/language.h"
#include "engine/catalogue/result_table.h"
#include "modules/foundation/generate.h"

namespace tsy::foundation {

std::vector<ResultTable> tables(const FoundationData& data, Language lang = Language::Zh);

}  // namespace tsy::foundation
