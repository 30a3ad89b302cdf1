// Instrument raw tables converted before analysis: a qPCR Cq table becomes one ΔCq or relative
// expression value per sample, an extracellular flux rate table one metric per well. The result
// is a sheet of its own ("换算结果") with the conversion steps shown beside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue/result_table.h"
#include "measured/table_types.h"

namespace tsy::measured {

// A converted sheet, the table of how each value came about, and how to present the values.
struct Conversion {
  Sheet sheet;            // "换算结果": group, sample or well, value (12 significant digits)
  ResultTable table;      // id "derivation", title "换算过程"
  std::vector<std::string> notes;
  std::string valueName;
  std::string summary;
  int decimals = 0;       // 4 for qPCR, 2 for flux
  std::string unit;
  DeriveSettings applied;  // the settings with the reference, target, rate and metric actually used
  std::string controlGroup;
};

// What the first row of a sheet offers to convert: a qPCR Cq table (checked first) or a flux
// rate table, or nothing.
std::optional<ConversionOffer> derivable(const Sheet& sheet);

// Converts the sheet as settings.kind says. The control group is controlGroup when it is among
// the offered groups, else the first of them. Fails (tsy::Failure) when the sheet does not
// offer that kind of conversion.
Conversion convert(const Sheet& sheet, const DeriveSettings& settings, std::string_view controlGroup);

// Ingests a conversion's sheet as a long table (group, id, value in columns 0, 1, 2) and puts the
// conversion's value name and decimals in place of the ones read.
IngestResult ingestConversion(const Conversion& conversion, const std::vector<std::string>& sheetNames, int sheetIndex,
                              const VariableSettings& variable);

}  // namespace tsy::measured
