// SimulationEngine: the teaching track. Resolves a spec, generates its dataset through a
// one-entry cache, lays the panels into the provenance frame in the requested view mode and
// answers the preview with pixels, tables, handles and labels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/engine_output.h"
#include "engine/core/figure_spec.h"
#include "render/frame/frame_types.h"
#include "render/labels/text_labeller.h"

namespace tsy {

// A generated dataset with its hashes and tables: the cache entry.
struct GeneratedSet {
  std::string key;
  std::shared_ptr<const Dataset> data;
  std::string numericHash;
  std::string paramsHash;
  std::string checkCode;
  std::string tableStyleKey;
  std::vector<ResultTable> tables;     // in the figure's language
  std::vector<ResultTable> tablesZh;   // English figures only: the Chinese tables the narrative quotes
  std::optional<nlohmann::json> sheet;  // the module's editable data sheet, rebuilt with the tables
  double ms = 0;
};

// A framed figure and what travels with it.
struct ComposedResult {
  ComposedFigure figure;
  int panelCount = 0;
  std::vector<Handle> handles;
  std::vector<std::string> notes;
  std::vector<LabelRecord> labels;
  std::vector<ResultTable> tables;
  Narrative narrative;
  double renderMs = 0;
  double composeMs = 0;
};

// The numeric layers of a spec, for project files.
struct NumericOutput {
  ResolvedSpec resolved;
  std::string numericHash;
  std::vector<NumericLayer> layers;
};

// A simulated figure as a board tile: the annotated rendering and what the board records.
struct SimTile {
  FrameInput input;
  std::string line;
  std::string checkCode;
  std::string numericHash;
  std::string seedCode;
  std::string moduleId;
  std::string moduleName;  // Chinese
  std::vector<std::string> notes;
  std::vector<ResultTable> tables;
  nlohmann::json params;  // normalised, for the board's cohort checks
};

class SimulationEngine {
 public:
  SimulationEngine();

  ResolvedSpec resolve(const nlohmann::json& specInput) const { return resolveSpec(specInput); }

  // The dataset of the spec's baseline (cached by its own key), or nullptr.
  std::shared_ptr<const Dataset> baselineData(const ResolvedSpec& resolved);

  // The cached entry when the dataset key matches (tables rebuilt when only the style moved);
  // fromCache tells whether the very entry that was cached came back unchanged.
  std::shared_ptr<const GeneratedSet> generate(const ResolvedSpec& resolved, bool* fromCache = nullptr);

  // A labeller for the spec's text settings with the module's words over the common map.
  TextLabeller labeller(const ResolvedSpec& resolved) const;
  // The set's tables and sheet in the figure's language (and the Chinese tables for an English one).
  void makeTables(const ResolvedSpec& resolved, GeneratedSet& set, const Dataset* baseline) const;

  ComposedResult compose(const ResolvedSpec& resolved, const GeneratedSet& generated, double scale,
                         const std::optional<SvgMeta>& svg);

  // The preview: the `render` request.
  EngineOutput render(const nlohmann::json& specInput, const nlohmann::json& scale);

  NumericOutput numericFor(const nlohmann::json& specInput);

  // One board tile: the annotated rendering in the spec's language, whatever its view mode.
  SimTile tile(const nlohmann::json& specInput, double scale);

 private:
  std::shared_ptr<const GeneratedSet> last_;
  std::string lastBaselineKey_;
  std::shared_ptr<const Dataset> lastBaseline_;
};

// The JSON forms of what a render answer carries.
nlohmann::json toJson(const Handle& handle);
nlohmann::json toJson(const LabelRecord& label);

}  // namespace tsy
