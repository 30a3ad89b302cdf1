/*
 * Connects the engine's module interface to the functions of the statistical chart. The object
 * holds no state: each data override forwards to a statchart function, and generate produces the
 * StatsData that the later calls cast back to, so they must be given a dataset from this module.
 */
#include "modules/stats/module.h"

#include "engine/catalogue/catalogue.h"
#include "modules/stats/generate.h"
#include "modules/stats/render.h"
#include "modules/stats/sheet.h"
#include "modules/stats/tables.h"

namespace tsy {
namespace {

using statchart::StatsData;

class StatsModule final : public ModuleDefinition {
 public:
  const ModuleMeta& meta() const override { return *findModuleMeta("stats"); }

  std::shared_ptr<const Dataset> generate(const nlohmann::json& params, const RandomStream& stream) const override {
    return statchart::generate(params, stream);
  }

  // The cast is unchecked; a Dataset of another module's type here would be undefined behaviour.
  std::vector<NumericLayer> numeric(const Dataset& data) const override {
    return statchart::numeric(static_cast<const StatsData&>(data));
  }

  RenderResult render(const Dataset& data, const nlohmann::json& style, RenderContext& context) const override {
    return statchart::render(static_cast<const StatsData&>(data), style, context);
  }

  // A null baseline stays null through the pointer cast, so statchart::tables receives it as null.
  std::vector<ResultTable> tables(const Dataset& data, const Dataset* baseline, const nlohmann::json& style,
                                  Wording& text) const override {
    return statchart::tables(static_cast<const StatsData&>(data), static_cast<const StatsData*>(baseline), style,
                             &text);
  }

  // The style argument is left unnamed because the sheet is built from the data and baseline
  // alone.
  std::optional<nlohmann::json> sheet(const Dataset& data, const Dataset* baseline, const nlohmann::json&,
                                      Wording& text) const override {
    return statchart::sheet(static_cast<const StatsData&>(data), static_cast<const StatsData*>(baseline), &text);
  }

  WordMap words() const override {
    return {{"顺铂", "Cisplatin"},          {"奥拉帕利", "Olaparib"},        {"药物 A", "Drug A"},
            {"药物 B", "Drug B"},           {"联合", "Combination"},         {"假手术", "Sham"},
            {"处理前", "Before"},           {"处理后", "After"},             {"相对表达量", "Relative expression"},
            {"体重变化", "Body weight change"}, {"凋亡细胞比例", "Apoptotic cells"}, {"集落数", "Colonies"},
            {"病理评分", "Pathology score"}, {"血清指标", "Serum marker"},     {"细胞周期", "Cell cycle"},
            {"个/孔", "per well"}};
  }
};

}  // namespace

const ModuleDefinition& statsModule() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const StatsModule module;
  return module;
}

}  // namespace tsy
