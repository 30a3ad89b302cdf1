/*
 * Turns a module's record into the JSON the page reads, nesting the two schemas through their own
 * toJson and reducing rules and clear, which have no JSON form, to flags.
 */
#include "engine/catalogue/module_meta.h"

namespace tsy {

nlohmann::json toJson(const ModuleMeta& meta) {
  nlohmann::json presets = nlohmann::json::array();
  for (const Preset& p : meta.presets) {
    nlohmann::json preset = {{"id", p.id}, {"label", p.label}};
    // Empty optional fields leave their key out, so a reader takes a missing params or style as an
    // empty record.
    if (!p.labelEn.empty()) preset["labelEn"] = p.labelEn;
    if (!p.params.empty()) preset["params"] = p.params;
    if (!p.style.empty()) preset["style"] = p.style;
    presets.push_back(std::move(preset));
  }
  return {{"id", meta.id},
          {"name", meta.name},
          {"nameEn", meta.nameEn},
          {"summary", meta.summary},
          {"summaryEn", meta.summaryEn},
          {"seedPrefix", meta.seedPrefix},
          {"algoVersion", meta.algoVersion},
          {"paramSchema", toJson(meta.paramSchema)},
          {"styleSchema", toJson(meta.styleSchema)},
          {"presets", std::move(presets)},
          {"hasRules", meta.rules != nullptr},
          {"hasClear", static_cast<bool>(meta.clear)}};
}

}  // namespace tsy
