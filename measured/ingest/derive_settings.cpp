/*
 * Reads conversion settings out of a JSON object and writes them back. The kind is read first and
 * picks the branch, so fields of the other kind keep the defaults DeriveSettings gives them. Texts
 * go through textField, which cleans before it cuts, and choices build on it, so a value of the
 * wrong type ends as an empty text or the first choice instead of a failure.
 */
#include "measured/ingest/derive_settings.h"

#include "engine/text/utf16.h"

namespace tsy::measured {
namespace {

constexpr std::size_t kMaxText = 80;

std::string textField(const nlohmann::json& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return {};
  return utf16Cut(cleanUserText(it->get_ref<const std::string&>()), kMaxText);
}

// first doubles as the default: a missing key, a number or an unknown word such as "log" gives it.
std::string choiceField(const nlohmann::json& value, const char* key, std::string_view first, std::string_view second) {
  const std::string text = textField(value, key);
  return text == second ? std::string(second) : std::string(first);
}

}  // namespace

std::optional<DeriveSettings> deriveSettingsFromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  DeriveSettings settings;
  settings.kind = textField(value, "kind");
  if (settings.kind == "qpcr") {
    settings.reference = textField(value, "reference");
    settings.target = textField(value, "target");
    settings.quantity = choiceField(value, "quantity", "fold", "dcq");
  } else if (settings.kind == "flux") {
    settings.assay = choiceField(value, "assay", "mito", "glyco");
    const auto perPhase = value.find("perPhase");
    if (perPhase != value.end() && perPhase->is_number()) {
      const double n = perPhase->get<double>();
      // Compared as a double before the cast, so 4.0 gives 4 while 4.5 is refused rather than
      // truncated.
      if (n == 3 || n == 4 || n == 5) settings.perPhase = static_cast<int>(n);
    }
    settings.rate = textField(value, "rate");
    settings.metric = textField(value, "metric");
  } else {
    return std::nullopt;
  }
  return settings;
}

nlohmann::json toJson(const DeriveSettings& settings) {
  // A kind other than flux is written in the qpcr shape.
  if (settings.kind == "flux") {
    return {{"kind", settings.kind},
            {"assay", settings.assay},
            {"perPhase", settings.perPhase},
            {"rate", settings.rate},
            {"metric", settings.metric}};
  }
  return {{"kind", settings.kind},
          {"reference", settings.reference},
          {"target", settings.target},
          {"quantity", settings.quantity}};
}

}  // namespace tsy::measured
