/*
 * Runs a spec through both schemas, then through the module's rules, then through the schemas
 * again, collecting notes in that order.
 */
#include "engine/schema/module_rules.h"

#include "engine/schema/normalize.h"

namespace tsy {

SpecValues normalizeSpecValues(const Schema& paramSchema, const Schema& styleSchema, const ModuleRules* rules,
                               const std::string& seedCode, const nlohmann::json& params, const nlohmann::json& style,
                               const nlohmann::json* previous) {
  NormalizedRecord p = normalizeRecord(paramSchema, params, nlohmann::json::object());
  // Params go first because a style field may take its length from one of them.
  NormalizedRecord s = normalizeRecord(styleSchema, style, p.values);
  SpecValues out{std::move(p.values), std::move(s.values), {}};
  for (const SchemaIssue& issue : p.issues) out.notes.push_back(issue.message);
  for (const SchemaIssue& issue : s.issues) out.notes.push_back(issue.message);
  if (rules == nullptr) return out;

  RulesOutcome r = rules->normalize(SpecState{out.params, out.style, seedCode}, previous);
  // Rules may return values that break the schema, so both records are normalised again; keeping
  // just the values drops the issues of this pass.
  out.params = normalizeRecord(paramSchema, r.params, nlohmann::json::object()).values;
  out.style = normalizeRecord(styleSchema, r.style, out.params).values;
  for (std::string& note : r.notes) out.notes.push_back(std::move(note));
  return out;
}

}  // namespace tsy
