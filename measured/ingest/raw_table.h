// Inside the conversions: the columns an instrument table is recognised by, and the pieces
// both conversions share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "measured/ingest/conversion.h"

namespace tsy::measured::raw_table {

// Columns of a qPCR Cq table, found by header (the first match of each); -1 when absent.
struct QpcrColumns {
  int cq = -1;
  int gene = -1;
  int sample = -1;
  int group = -1;
  bool complete() const { return cq >= 0 && gene >= 0 && sample >= 0 && group >= 0; }
};
QpcrColumns findQpcrColumns(const Sheet& sheet);

// Columns of an extracellular flux table; rates lists every OCR, ECAR or PER column.
struct FluxColumns {
  int measurement = -1;
  int well = -1;
  int group = -1;
  std::vector<int> rates;
  bool complete() const { return measurement >= 0 && well >= 0 && group >= 0 && !rates.empty(); }
};
FluxColumns findFluxColumns(const Sheet& sheet);

// The distinct non-empty texts of a column below the first row, in order of first appearance.
std::vector<std::string> distinctTexts(const Sheet& sheet, int col, std::size_t limit);

// A derived value as a cell: rounded to 12 significant digits, written in its shortest form.
std::string derivedCell(double value);

Conversion convertQpcr(const Sheet& sheet, const QpcrColumns& columns, const DeriveSettings& settings,
                       const std::string& controlGroup);
Conversion convertFlux(const Sheet& sheet, const FluxColumns& columns, const DeriveSettings& settings);

}  // namespace tsy::measured::raw_table
