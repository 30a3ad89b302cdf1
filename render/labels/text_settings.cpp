/*
 * Converts text settings between JSON and TextSettings. Reading is tolerant: a value of the wrong
 * type or an unusable entry is dropped or replaced by a default, without an error, so one bad
 * field does not cost the rest. Label texts and hidden labels go through the same repair,
 * safeLabelText, and the lists stop growing at fixed limits. Writing leaves out what equals the
 * default for hidden and added labels, bold and rotation.
 */
#include "render/labels/text_settings.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy {

// The cut comes after the cleaning, so the length limit applies to the text that is kept.
std::string safeLabelText(std::string_view text) {
  return utf16Cut(cleanUserText(text), kMaxLabelTextUnits);
}

namespace {

bool isBlank(std::string_view text) { return trimText(text).empty(); }

// A finite JSON number clamped to [lo, hi], or the fallback for anything else.
template <typename Json>
double numberOr(const Json& record, const char* key, double fallback, double lo, double hi) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return fallback;
  const double v = it->template get<double>();
  // std::clamp would pass a NaN straight through, and the panel index is later cast to int. An
  // infinity also gives the fallback and not the nearer limit.
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

// Accepts the six-digit form alone: "#FF0000" passes, "#f00" does not.
bool isHexColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// An entry is rejected only when it is no object or has no usable text; any other bad field falls
// back to a default.
template <typename Json>
std::optional<AddedLabel> addedLabel(const Json& entry, std::size_t position) {
  if (!entry.is_object()) return std::nullopt;
  auto text = entry.find("text");
  if (text == entry.end() || !text->is_string()) return std::nullopt;
  AddedLabel label;
  label.text = safeLabelText(text->template get<std::string>());
  if (isBlank(label.text)) return std::nullopt;

  auto id = entry.find("id");
  if (id != entry.end() && id->is_string()) {
    label.id = utf16Cut(trimText(safeLabelText(id->template get<std::string>())), kMaxAddedLabelIdUnits);
  }
  // position counts from zero over the input array, so a first entry without an id becomes
  // "lbl-1".
  if (label.id.empty()) label.id = "lbl-" + std::to_string(position + 1);

  // The number of panels is not known here, so an index up to 64 passes and relabel settles on an
  // existing panel.
  label.panelIndex = static_cast<int>(roundHalfUp(numberOr(entry, "panelIndex", 0, 0, 64)));
  // Percentages are kept to a tenth (33.33 becomes 33.3) and sizes to a half (12.3 becomes 12.5).
  // Clamping comes first, and since the limits are themselves multiples of the step, rounding
  // cannot leave the range.
  label.xPct = roundHalfUp(numberOr(entry, "xPct", 50, 0, 100) * 10) / 10;
  label.yPct = roundHalfUp(numberOr(entry, "yPct", 12, 0, 100) * 10) / 10;
  label.size = roundHalfUp(numberOr(entry, "size", 12, 7, 32) * 2) / 2;
  auto color = entry.find("color");
  if (color != entry.end() && color->is_string()) {
    const std::string value(trimText(color->template get<std::string>()));
    // Any other colour text leaves the label's default colour in place.
    if (isHexColour(value)) label.color = value;
  }
  auto bold = entry.find("bold");
  // Only a JSON true counts; 1 or "true" gives false.
  label.bold = bold != entry.end() && bold->is_boolean() && bold->template get<bool>();
  label.rotate = numberOr(entry, "rotate", 0, -90, 90);
  if (label.rotate == 0) label.rotate = 0;  // no negative zero
  return label;
}

// A template because the two JSON types differ in key order: ordered_json walks relabel in the
// order given, while json walks it sorted by key. That order decides how renames are listed and
// which ones fit under the limit.
template <typename Json>
TextSettings normalise(const Json& input) {
  TextSettings out;
  if (!input.is_object()) return out;

  auto lang = input.find("lang");
  if (lang != input.end() && lang->is_string() && lang->template get<std::string>() == "en") {
    out.lang = Language::En;
  }

  auto relabel = input.find("relabel");
  if (relabel != input.end() && relabel->is_object()) {
    // The limit counts accepted renames, so skipped entries use up no room.
    for (auto it = relabel->begin(); it != relabel->end() && out.relabel.size() < kMaxRelabelEntries; ++it) {
      if (!it.value().is_string()) continue;
      const std::string& key = it.key();
      // A key that needed repair names no text the figure shows; nor does a blank one, which
      // would otherwise rename every empty table cell.
      if (safeLabelText(key) != key || isBlank(key)) continue;
      std::string value = safeLabelText(it.value().template get<std::string>());
      // A blank value would wipe the text out, and a value equal to its key changes nothing.
      if (isBlank(value) || value == key) continue;
      out.relabel.add(key, std::move(value));
    }
  }

  auto hidden = input.find("hidden");
  if (hidden != input.end() && hidden->is_array()) {
    std::set<std::string, std::less<>> seen;
    for (const auto& entry : *hidden) {
      if (out.hidden.size() >= kMaxHiddenLabels) break;
      if (!entry.is_string()) continue;
      std::string text(trimText(safeLabelText(entry.template get<std::string>())));
      // Duplicates are judged after cleaning and trimming, so "WT" and " WT " give one entry. The
      // first keeps its place, as the vector holds the order and the set just remembers what was
      // seen.
      if (text.empty() || !seen.insert(text).second) continue;
      out.hidden.push_back(std::move(text));
    }
  }

  auto added = input.find("added");
  if (added != input.end() && added->is_array()) {
    std::size_t position = 0;
    for (const auto& entry : *added) {
      if (out.added.size() >= kMaxAddedLabels) break;
      if (auto label = addedLabel(entry, position)) out.added.push_back(std::move(*label));
      // Advances for rejected entries too, so a generated id reflects the place in the input:
      // after one rejected entry the next gets "lbl-2".
      ++position;
    }
  }
  return out;
}

}  // namespace

TextSettings normaliseTextSettings(const nlohmann::ordered_json& input) { return normalise(input); }
TextSettings normaliseTextSettings(const nlohmann::json& input) { return normalise(input); }

bool isDefaultTextSettings(const TextSettings& settings) {
  return settings.lang == Language::Zh && settings.relabel.empty() && settings.hidden.empty() &&
         settings.added.empty();
}

nlohmann::ordered_json textSettingsJson(const TextSettings& settings) {
  nlohmann::ordered_json out;
  out["lang"] = std::string(languageCode(settings.lang));
  // Created as an object so that having no renames is written as {} and not null.
  nlohmann::ordered_json relabel = nlohmann::ordered_json::object();
  for (const auto& [key, value] : settings.relabel.entries()) relabel[key] = value;
  out["relabel"] = std::move(relabel);
  if (!settings.hidden.empty()) out["hidden"] = settings.hidden;
  if (!settings.added.empty()) {
    nlohmann::ordered_json added = nlohmann::ordered_json::array();
    for (const AddedLabel& label : settings.added) {
      nlohmann::ordered_json entry;
      entry["id"] = label.id;
      entry["text"] = label.text;
      entry["panelIndex"] = label.panelIndex;
      entry["xPct"] = label.xPct;
      entry["yPct"] = label.yPct;
      entry["size"] = label.size;
      entry["color"] = label.color;
      // Both fields are written only when set, and reading an entry without them gives false and 0
      // again.
      if (label.bold) entry["bold"] = true;
      if (label.rotate != 0) entry["rotate"] = label.rotate;
      added.push_back(std::move(entry));
    }
    out["added"] = std::move(added);
  }
  return out;
}

}  // namespace tsy
