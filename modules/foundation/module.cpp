/*
 * Adapts the free functions of the foundation namespace to the module interface. The dataset that
 * generate returns comes back to the other methods as a plain Dataset reference, which they cast
 * to its real type before passing it on.
 */
#include "modules/foundation/module.h"

#include "engine/catalogue/catalogue.h"
#include "modules/foundation/generate.h"
#include "modules/foundation/render.h"
#include "modules/foundation/tables.h"

namespace tsy {
namespace {

class FoundationModule final : public ModuleDefinition {
 public:
  const ModuleMeta& meta() const override { return *findModuleMeta("foundation"); }

  std::shared_ptr<const Dataset> generate(const nlohmann::json& params, const RandomStream& stream) const override {
    return foundation::generate(params, stream);
  }

  std::vector<NumericLayer> numeric(const Dataset& data) const override {
    // The cast is not checked at run time, so data must come from this module's generate; the same
    // holds in render and tables.
    return foundation::numeric(static_cast<const foundation::FoundationData&>(data));
  }

  RenderResult render(const Dataset& data, const nlohmann::json& style, RenderContext& context) const override {
    return foundation::render(static_cast<const foundation::FoundationData&>(data), style, context);
  }

  std::vector<ResultTable> tables(const Dataset& data, const Dataset*, const nlohmann::json&,
                                  Wording& text) const override {
    return foundation::tables(static_cast<const foundation::FoundationData&>(data), text.lang());
  }
};

}  // namespace

const ModuleDefinition& foundationModule() {
  // Built on the first call and shared by later ones; it holds no state of its own.
  static const FoundationModule module;
  return module;
}

}  // namespace tsy
