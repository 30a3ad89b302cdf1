// The methods-and-results narrative that accompanies every simulated figure: its record, the
// builder that chooses its producer, the statistical narrative of group data and the generic
// summary of a module's result tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/wording.h"
#include "engine/catalogue/result_table.h"
#include "stats/group_analysis.h"

namespace tsy {

// One numbered processing step: title, one or two sentences and an optional short figure.
struct NarrativeStep {
  std::string step;
  std::string detail;
  std::optional<std::string> metric;
};

// A figure's narrative. Title, steps and trace table are in the request's language; the four
// prose paragraphs always come in both.
struct Narrative {
  std::string pipelineTitle;
  std::vector<NarrativeStep> steps;
  std::optional<ResultTable> traceTable;
  std::string methodsZh;
  std::string methodsEn;
  std::string resultsZh;
  std::string resultsEn;
};

// The answer's JSON form; traceTable and a step's metric are left out when absent.
nlohmann::json toJson(const Narrative& narrative);

// A module dataset that is a group dataset underneath. The statistical chart's dataset derives
// from it (besides the module Dataset) so the builder can write that module's statistical narrative.
class GroupDatasetSource {
 public:
  virtual ~GroupDatasetSource() = default;
  virtual const stats::GroupDataset& groupDataset() const = 0;
};

// The instrument profile texts woven into a narrative: vendor in English and Chinese
// presentation, model, workstation software, badge, primary unit, hardware specification and the
// sentinel device serial.
struct InstrumentNarrativeProfile {
  std::string vendor;
  std::string vendorZh;
  std::string model;
  std::string software;
  std::string shortTag;
  std::string primaryUnit;
  std::string specsZh;
  std::string specsEn;
  std::string deviceSn;
};

// What the builder is given after rendering. tables are the module's tables after relabelling.
// Pointers left null read as empty.
struct NarrativeRequest {
  std::string moduleId;
  std::string moduleName;
  std::string moduleNameEn;
  const GroupDatasetSource* groups = nullptr;  // the module's dataset when it is group data underneath
  const nlohmann::json* params = nullptr;
  const nlohmann::json* style = nullptr;
  std::span<const ResultTable> tables;
  std::optional<Narrative> custom;  // what the module's own narrative operation returned
  const InstrumentNarrativeProfile* instrument = nullptr;  // the selected profile, for modules with one
};

// The module's own narrative when it has one; for `stats` over a GroupDatasetSource the
// statistical narrative; otherwise the generic summary of the tables. Then the instrument
// profile, when given, is woven in.
Narrative buildNarrative(const NarrativeRequest& request, Wording& text);

// The summary of the first two result tables, for modules without a narrative of their own.
Narrative genericNarrative(std::string_view moduleName, std::string_view moduleNameEn,
                           std::span<const ResultTable> tables, Wording& text);

// Names the benchmark instrument and the sentinel serial in methods, results, a first step and
// the trace table, leaving out whatever already names them.
void weaveInstrument(Narrative& narrative, const InstrumentNarrativeProfile& profile, Wording& text);

// A table value as narrative text: a finite number with the column's digits (3 without) and
// trailing zeros removed, a non-empty text unchanged, anything else "—".
std::string narrativeValue(const nlohmann::json& value, std::optional<int> digits);

}  // namespace tsy

namespace tsy::stats {

// What the statistical narrative reads besides the labeller.
struct StatisticalNarrativeInput {
  const GroupDataset* data = nullptr;
  AnalysisOptions options;
  std::string variable;                // the variable's display name
  std::vector<std::string> partNames;  // compositional components; empty names are numbered
};

// The analysis options of a group-chart style; missing or non-text keys keep their defaults.
AnalysisOptions analysisOptionsFromStyle(const nlohmann::json& style);

// The variable name and component names of the statistical chart's params.
StatisticalNarrativeInput statisticalInputFromParams(const GroupDataset& data, const nlohmann::json& params,
                                                     const nlohmann::json& style);

// The relation and value that follow "P": a formatted p that carries its own relation
// ("< 0.0001", "> 0.999") as it is, any other as "= " and the text.
std::string pRelation(std::string_view pText);

// "P = 0.012" or "P < 0.0001", never "P = < 0.0001".
std::string pStatement(std::string_view pText);

// The overall test as one phrase: "t(13.42) = 2.345, P = 0.012", "U = 3.000, P < 0.0001", or
// for a refusal the given note.
std::string overallPhrase(const TestResult& result, std::string_view refusalNote);

// The trace table "diag-trace": per group n, Shapiro–Wilk W and p and the within-group CV,
// with the Brown–Forsythe diagnostic in the note when it applies.
ResultTable diagnosticsTable(const GroupDataset& data, const GroupAnalysis& analysis, Wording& text);

// The narrative of the statistical chart: the diagnostics, the chosen test and its pairwise
// comparisons, or for compositional data the closure summary.
Narrative statisticalNarrative(const StatisticalNarrativeInput& input, Wording& text);

}  // namespace tsy::stats
