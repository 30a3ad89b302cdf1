/*
 * Reads a measured spec from arbitrary JSON and writes it back. normalizeMeasuredSpec hands the
 * sections to small readers that check type and range field by field, so a bad field falls back
 * without spoiling its neighbours. The toJson overloads write the keys that the readers look up,
 * so a key renamed on one side must be renamed on the other. Style goes through the shared schema
 * normaliser instead.
 */
#include "measured/measured_spec.h"

#include <cmath>

#include "engine/schema/normalize.h"
#include "engine/text/utf16.h"
#include "measured/ingest/derive_settings.h"
#include "modules/stats/meta.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

// Accepts a record that is not an object, which lets callers pass the null of a missing section.
// The text is cleaned before it is cut, so maxUnits limits the cleaned text.
std::string textAt(const json& record, const char* key, std::size_t maxUnits) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return utf16Cut(cleanUserText(it->get<std::string>()), maxUnits);
}

bool flagAt(const json& record, const char* key) {
  if (!record.is_object()) return false;
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

// A column index within -1 … 399; anything else means "automatic".
int columnAt(const json& record, const char* key) {
  if (!record.is_object()) return -1;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return -1;
  const double x = it->get<double>();
  // The range is checked before the cast because converting a double that does not fit an int is
  // undefined. With 400 columns, 3.5 and 400 both become -1.
  if (!std::isfinite(x) || x != std::floor(x) || x < -1 || x > static_cast<double>(kMaxColumns) - 1) return -1;
  return static_cast<int>(x);
}

// A value out of range is replaced, not clamped: an upper of 2000000 becomes 100, not 1000000.
double boundAt(const json& record, const char* key, double fallback) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return fallback;
  const double x = it->get<double>();
  return std::isfinite(x) && std::abs(x) <= 1000000 ? x : fallback;
}

ColumnMapping mappingFrom(const json& m) {
  ColumnMapping out;
  if (!m.is_object()) return out;
  if (const auto it = m.find("sheet"); it != m.end() && it->is_number()) {
    const double x = it->get<double>();
    // Only the index itself is checked, since the file is not at hand; measuredWorkbook limits it
    // to the sheets that exist.
    if (std::isfinite(x) && x >= 0 && x == std::floor(x) && x < 1000000) out.sheet = static_cast<int>(x);
  }
  const std::string layout = textAt(m, "layout", 8);
  if (layout == "wide" || layout == "long") out.layout = layout;
  out.groupColumn = columnAt(m, "groupColumn");
  out.valueColumn = columnAt(m, "valueColumn");
  out.idColumn = columnAt(m, "idColumn");
  out.unitColumn = columnAt(m, "unitColumn");
  out.denominatorColumn = columnAt(m, "denominatorColumn");
  return out;
}

VariableSettings variableFrom(const json& v) {
  VariableSettings out;
  out.name = textAt(v, "name", 30);
  out.unit = textAt(v, "unit", 16);
  // The limit exceeds the longest kind name, so a longer text cut to 16 units cannot turn into a
  // match. An unknown type leaves the default.
  const std::string type = textAt(v, "type", 16);
  for (const char* kind : {"continuous", "positive", "percent", "count", "score"}) {
    if (type == kind) out.type = type;
  }
  out.lower = boundAt(v, "lower", 0);
  out.upper = boundAt(v, "upper", 100);
  return out;
}

}  // namespace

const Schema& measuredStyleSchema() {
  // Built once, on the first call, from a copy, so the field disappears here but stays in the
  // statistics schema. The returned reference remains valid afterwards.
  static const Schema schema = [] {
    Schema s = statsMeta().styleSchema;
    for (FieldGroup& group : s.groups) std::erase_if(group.fields, [](const Field& f) { return f.key == "normalize"; });
    return s;
  }();
  return schema;
}

MeasuredSpec normalizeMeasuredSpec(const json& input) {
  MeasuredSpec spec;
  // Input that is not an object becomes an empty one, because value() throws on other types. The
  // reference extends the life of the temporary.
  const json& in = input.is_object() ? input : json::object();
  spec.source = textAt(in, "source", 64);
  spec.mapping = mappingFrom(in.value("mapping", json()));
  if (in.contains("derive")) spec.derive = deriveSettingsFromJson(in["derive"]);
  spec.variable = variableFrom(in.value("variable", json()));
  if (const auto it = in.find("steps"); it != in.end() && it->is_array()) {
    for (const json& step : *it) {
      // The limit counts kept steps, not entries read: invalid ones before it use up no place.
      if (spec.steps.size() == kMaxSteps) break;
      if (auto normal = normalizeStep(step)) spec.steps.push_back(std::move(*normal));
    }
  }
  const json design = in.value("design", json());
  spec.design.reference = textAt(design, "reference", 80);
  spec.design.paired = flagAt(design, "paired");
  spec.style = normalizeRecord(measuredStyleSchema(), in.value("style", json::object()), json::object()).values;
  if (const auto it = in.find("log"); it != in.end() && it->is_array()) {
    // Keeps the end of the log, whereas steps keep their beginning: of 450 entries the first 50
    // are skipped. An entry that is not an object stays as a blank one.
    const std::size_t skip = it->size() > kMaxLogEntries ? it->size() - kMaxLogEntries : 0;
    for (std::size_t i = skip; i < it->size(); ++i) {
      const json& entry = (*it)[i];
      spec.log.push_back({textAt(entry, "at", 40), textAt(entry, "text", 400)});
    }
  }
  return spec;
}

json toJson(const ColumnMapping& m) {
  return {{"sheet", m.sheet},
          {"layout", m.layout},
          {"groupColumn", m.groupColumn},
          {"valueColumn", m.valueColumn},
          {"idColumn", m.idColumn},
          {"unitColumn", m.unitColumn},
          {"denominatorColumn", m.denominatorColumn}};
}

json toJson(const VariableSettings& v) {
  return {{"name", v.name}, {"unit", v.unit}, {"type", v.type}, {"lower", v.lower}, {"upper", v.upper}};
}

json toJson(const MeasuredDesign& d) { return {{"reference", d.reference}, {"paired", d.paired}}; }

json toJson(const MeasuredSpec& spec) {
  // Starting from an array makes an empty list come out as [] rather than null.
  json steps = json::array();
  for (const ProcessingStep& step : spec.steps) steps.push_back(toJson(step));
  json log = json::array();
  for (const LogEntry& e : spec.log) log.push_back({{"at", e.at}, {"text", e.text}});
  json out = {{"source", spec.source},
              {"mapping", toJson(spec.mapping)},
              {"variable", toJson(spec.variable)},
              {"steps", std::move(steps)},
              {"design", toJson(spec.design)},
              {"style", spec.style},
              {"log", std::move(log)}};
  // The key is left out when unset, matching the contains() test on reading.
  if (spec.derive) out["derive"] = toJson(*spec.derive);
  return out;
}

}  // namespace tsy::measured
