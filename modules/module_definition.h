// The module contract: the operations the engine calls on every module. Native only; the
// descriptive half (ModuleMeta, in engine/catalogue) is what the page shares.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalogue/module_file.h"
#include "engine/catalogue/module_meta.h"
#include "engine/catalogue/numeric_layer.h"
#include "engine/catalogue/result_table.h"
#include "engine/random/random_generator.h"
#include "render/labels/text_labeller.h"
#include "render/labels/word_map.h"
#include "render/scene/render_result.h"
#include "stats/narrative.h"

namespace tsy {

// A module's dataset: opaque to the engine, handed back to the module's other operations.
class Dataset {
 public:
  virtual ~Dataset() = default;
};

// What render receives besides the dataset and style.
struct RenderContext {
  double scale = 1;
  TextLabeller& text;
};

// One module: its meta and its operations. Every operation leaves its inputs unchanged.
class ModuleDefinition {
 public:
  virtual ~ModuleDefinition() = default;

  virtual const ModuleMeta& meta() const = 0;

  // A pure function of the normalised params and the module's random stream.
  virtual std::shared_ptr<const Dataset> generate(const nlohmann::json& params, const RandomStream& stream) const = 0;

  // The numbers that define the dataset, hashed into the numeric-layer hash.
  virtual std::vector<NumericLayer> numeric(const Dataset& data) const = 0;

  virtual RenderResult render(const Dataset& data, const nlohmann::json& style, RenderContext& context) const = 0;

  // baseline: the dataset of the spec's baseline, or nullptr. text: the figure's wording, so that
  // titles, columns, notes and fixed cells follow its language and names read as in the figure.
  virtual std::vector<ResultTable> tables(const Dataset& data, const Dataset* baseline, const nlohmann::json& style,
                                          Wording& text) const = 0;

  // The editable data sheet shown beside the figure (modules with edit rules); baseline and text as for tables.
  virtual std::optional<nlohmann::json> sheet(const Dataset& /*data*/, const Dataset* /*baseline*/,
                                              const nlohmann::json& /*style*/, Wording& /*text*/) const {
    return std::nullopt;
  }

  // Chinese display words and their English forms, added to the labeller's common map.
  virtual WordMap words() const { return {}; }

  // Instrument-style or table files added to an export, in the order written; most modules have none.
  virtual std::vector<ModuleFile> files(const Dataset& /*data*/, const FileContext& /*context*/) const { return {}; }

  // The module's own methods-and-results narrative; without one the engine builds it.
  virtual std::optional<Narrative> narrative(const Dataset&, const nlohmann::json& /*style*/, RenderContext&) const {
    return std::nullopt;
  }
};

}  // namespace tsy
