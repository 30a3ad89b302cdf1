/*
 * Builds the text pairs embedded in a simulated figure from its resolved spec and generated data.
 * The PNG text puts title, bilingual statement and application line in front of the provenance
 * pairs, which are built once and moved in. Nothing is stored between calls.
 */
#include "engine/core/provenance_fields.h"

#include "engine/core/app_info.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/purpose.h"

namespace tsy {

TextFields simulatedProvenanceFields(const ResolvedSpec& r, const GeneratedSet& g) {
  TextFields fields = {
      {"tsy:data_origin", "simulated"},
      {"tsy:device_sn", std::string(marks::kSentinelSerial)},
      {"tsy:purpose", purposeLabel(r.spec.purpose, r.spec.text.lang == Language::En)},
      {"tsy:module", r.spec.moduleId},
      {"tsy:algo_version", r.meta->algoVersion},
      {"tsy:seed", r.spec.seedCode},
      {"tsy:params_hash", g.paramsHash},
      {"tsy:numeric_hash", g.numericHash},
      {"tsy:check_code", g.checkCode},
  };
  // Comes last and only for blueprint specs, so the nine fields above keep their positions.
  if (r.spec.blueprint) fields.emplace_back("tsy:blueprint_sha256", r.spec.blueprint->sha256);
  return fields;
}

std::string simulatedTitle(const ResolvedSpec& r) {
  // A module without an English name keeps its default name even in an English figure.
  const bool en = r.spec.text.lang == Language::En && !r.meta->nameEn.empty();
  return (en ? r.meta->nameEn : r.meta->name) + " " + r.spec.seedCode;
}

TextFields simulatedPngText(const ResolvedSpec& r, const GeneratedSet& g) {
  TextFields text = {
      {"Title", simulatedTitle(r)},
      {"Description", std::string(marks::kStatementZh) + " / " + std::string(marks::kStatementEn)},
      {"Software", std::string(kAppLine)},
  };
  for (auto& field : simulatedProvenanceFields(r, g)) text.push_back(std::move(field));
  return text;
}

}  // namespace tsy
