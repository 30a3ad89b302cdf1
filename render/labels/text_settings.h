// The figure-text settings of a figure spec (language, renamed, hidden and added labels),
// their normalisation from request JSON and their JSON form in a normalised spec.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/language.h"
#include "render/labels/text_map.h"

namespace tsy {

// A free label the user placed on a panel, in percent of the panel's size.
struct AddedLabel {
  std::string id{};
  std::string text{};
  int panelIndex = 0;
  double xPct = 50;
  double yPct = 12;
  double size = 12;
  std::string color = "#1e293b";
  bool bold = false;
  double rotate = 0;  // degrees; 0 means not rotated

  friend bool operator==(const AddedLabel&, const AddedLabel&) = default;
};

// Normalised text settings; relabel keeps the user's order.
struct TextSettings {
  Language lang = Language::Zh;
  TextMap relabel{};
  std::vector<std::string> hidden{};
  std::vector<AddedLabel> added{};

  friend bool operator==(const TextSettings&, const TextSettings&) = default;
};

// Limits of the settings, counted in UTF-16 code units where they are lengths.
inline constexpr std::size_t kMaxRelabelEntries = 400;
inline constexpr std::size_t kMaxHiddenLabels = 400;
inline constexpr std::size_t kMaxAddedLabels = 100;
inline constexpr std::size_t kMaxLabelTextUnits = 80;
inline constexpr std::size_t kMaxAddedLabelIdUnits = 32;

// Control characters replaced by spaces, then cut to 80 UTF-16 code units.
std::string safeLabelText(std::string_view text);

// Reads the `text` field of a figure spec; malformed entries are dropped, never fatal.
// The ordered variant keeps the user's order of relabel entries; the plain one sees them
// in key order, as nlohmann::json stores them.
TextSettings normaliseTextSettings(const nlohmann::ordered_json& input);
TextSettings normaliseTextSettings(const nlohmann::json& input);

// Chinese with nothing relabelled, hidden or added: such settings are left out of a spec.
bool isDefaultTextSettings(const TextSettings& settings);

// The normalised record as it is stored in a spec: lang, relabel, and hidden and added only
// when not empty; an added label carries bold only when true and rotate only when not 0.
nlohmann::ordered_json textSettingsJson(const TextSettings& settings);

}  // namespace tsy
