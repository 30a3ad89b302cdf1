// Small observation tables for the analysis tests, built as ingest would leave them.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "measured/analysis/processing.h"

namespace tsy::measured::testing {

// One cell's state from its text: "" missing, "<x" or "nd" a non-detect, a number, else invalid.
inline void readCell(Observation& o) {
  const std::string& raw = o.raw;
  if (raw.empty()) {
    o.state = ObservationState::missing;
    return;
  }
  if (raw == "nd") {
    o.state = ObservationState::nondetect;
    return;
  }
  const bool limit = raw.front() == '<';
  const char* start = raw.c_str() + (limit ? 1 : 0);
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start || *end != '\0') {
    o.state = ObservationState::invalid;
    return;
  }
  if (limit) {
    o.state = ObservationState::nondetect;
    o.lod = v;
  } else {
    o.value = v;
  }
}

// A wide table: one column per group from A on, values from row 2 down (row 1 is the header).
inline ProcessingInput wideTable(const std::vector<std::pair<std::string, std::vector<std::string>>>& columns,
                                 std::string type = "continuous") {
  ProcessingInput in;
  in.type = std::move(type);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    in.groups.push_back(columns[c].first);
    for (std::size_t r = 0; r < columns[c].second.size(); ++r) {
      Observation o;
      o.row = r + 1;
      o.col = c;
      o.ref = cellRef(c, o.row);
      o.group = columns[c].first;
      o.raw = columns[c].second[r];
      readCell(o);
      in.observations.push_back(o);
    }
  }
  if (!in.groups.empty()) in.control = in.groups.front();
  return in;
}

// One row of a long table: group in A, id in B, value in C, unit in D, denominator in E.
struct LongRow {
  std::string group;
  std::string id;
  std::string raw;
  std::string unit = "";
  std::optional<double> denominator = std::nullopt;
};

inline ProcessingInput longTable(const std::vector<LongRow>& rows, std::string type = "continuous") {
  ProcessingInput in;
  in.type = std::move(type);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const LongRow& row = rows[r];
    Observation o;
    o.row = r + 1;
    o.col = 2;
    o.ref = cellRef(2, o.row);
    o.group = row.group;
    o.id = row.id;
    o.raw = row.raw;
    o.unit = row.unit;
    o.denominator = row.denominator;
    readCell(o);
    in.observations.push_back(o);
    if (std::find(in.groups.begin(), in.groups.end(), row.group) == in.groups.end()) in.groups.push_back(row.group);
    in.hasIds = in.hasIds || !row.id.empty();
    in.hasDenominator = in.hasDenominator || row.denominator.has_value();
  }
  if (!in.groups.empty()) in.control = in.groups.front();
  return in;
}

inline ProcessingStep step(const char* json) { return *normalizeStep(nlohmann::json::parse(json)); }

}  // namespace tsy::measured::testing
