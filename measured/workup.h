// The work-up every measured request starts from: the spec normalised, the sheet converted and
// ingested, the steps applied, the design resolved, the dataset, analysis, tables and check code.
// Everything is recomputed from the stored file and the spec; nothing is cached between requests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalogue/result_table.h"
#include "measured/analysis/measured_dataset.h"
#include "measured/analysis/processing.h"
#include "measured/ingest/conversion.h"
#include "measured/ingest/derive_settings.h"
#include "measured/measured_spec.h"
#include "measured/table_types.h"
#include "stats/group_analysis.h"

namespace tsy::measured {

inline constexpr const char* kSourceMissing = "原件不在内存里，请重新导入";

struct Workup {
  const TableFile* file = nullptr;
  MeasuredSpec spec;         // as sent, normalised; its mapping is the resolved one
  nlohmann::json style;      // resolved against the design
  std::optional<ConversionOffer> offer;
  std::optional<Conversion> conversion;  // when the data were converted
  IngestResult ingest;
  std::string control;
  std::size_t controlIndex = 0;
  bool paired = false;
  ProcessingInput input;  // what processing read
  Processing processing;
  DatasetDesign design;    // what the dataset was built with
  int displayDecimals = 0;
  std::string variableName;  // the user's, else the ingest's value name, else "数值"
  std::vector<std::string> notes;
  MeasuredDataset dataset;
  bool severalUnits = false;
  stats::AnalysisOptions options;  // the resolved style's analysis keys (test none while units clash)
  stats::GroupAnalysis analysis;
  std::vector<ResultTable> tables;
  std::string checkCode;
  bool ready = false;
};

// Fails with kSourceMissing, a refused file's refusal text (unless allowRefused), or a
// conversion's failure; every other problem becomes a note, an issue or a step outcome.
Workup workUp(const TableFile* file, const nlohmann::json& specInput, bool allowRefused = false);

// The check code of the analysis: the measured scheme, the app version, the source hash, the
// mapping, variable, steps, design, every analysis choice and the conversion as applied.
std::string measuredCheckCode(const Workup& w);

// The analysis keys of a resolved style.
stats::AnalysisOptions analysisOptionsOf(const nlohmann::json& style);

}  // namespace tsy::measured
