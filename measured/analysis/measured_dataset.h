// The group dataset that the tests and the figure read: the usable values per group in row
// order with their cells, pairing for a paired two-group design, and the notes on what could
// not enter (unpairable values, repeated sample ids, several units).
#pragma once

#include <string>
#include <vector>

#include "measured/analysis/processing.h"
#include "stats/group_analysis.h"

namespace tsy::measured {

// The design and description the dataset carries besides the processed rows.
struct DatasetDesign {
  std::vector<std::string> groups;  // in display order
  std::string control;
  bool paired = false;              // paired requested and exactly two groups
  std::string type = "continuous";
  std::string variableName;         // the user's; empty falls back to the value name
  std::string valueName;            // the ingest's
  int decimals = 2;                 // display decimals
  double lower = 0;
  double upper = 100;
  bool hasIds = false;
};

// Where one dataset value comes from.
struct DatasetValue {
  std::string ref;
  std::string id;
  bool imputed = false;
};

// The dataset with its cells, description and notes.
struct MeasuredDataset {
  stats::GroupDataset data;
  std::vector<std::vector<DatasetValue>> values;  // per group, parallel to data.groups[g].values
  std::string name;                               // the variable name, "数值" when there is none
  double lower = 0;
  double upper = 100;
  std::vector<std::string> notes;                 // pairing or repeated-id notes, then the units note
};

MeasuredDataset buildDataset(const Processing& processing, const DatasetDesign& design);

}  // namespace tsy::measured
