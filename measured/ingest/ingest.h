// Ingest: one sheet of an imported table becomes typed observations, the issues found on the
// way, and the data kind with its bounds. Nothing here edits a value: a value that cannot be
// used keeps its text and gets a state and an issue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measured/table_types.h"

namespace tsy::measured {

// Ingests the mapped sheet of a file (the index clamped into range; a file without sheets
// reads as one empty sheet). Only observations in state ok are usable: a value refused by the
// range check keeps its number but turns invalid. The result's mapping keeps the requested
// layout and holds the columns as resolved (all −1 for a wide table). Cells of groups after
// the twelfth are not read: those groups are only counted for the error.
IngestResult ingest(const TableFile& file, const ColumnMapping& mapping, const VariableSettings& variable);

// Reading choices for a sheet the engine built itself (a conversion's result).
struct IngestOptions {
  std::optional<bool> header;  // the first row is, or is not, the header; detected when unset
  bool keepLayout = false;     // a requested long layout stays long even without a numeric column
};

// Ingests one sheet; sheetNames is passed through as the result's sheet list and mapping.sheet
// is kept as given. Column indices outside −1 … 399 and an unknown layout count as automatic.
IngestResult ingestSheet(const Sheet& sheet, const std::vector<std::string>& sheetNames, const ColumnMapping& mapping,
                         const VariableSettings& variable, const IngestOptions& options = {});

}  // namespace tsy::measured
