// Defensive reads of statistical chart parameters: the rules also see records straight from the
// page, so a missing or mistyped entry falls back instead of throwing.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/schema/test_choice.h"

namespace tsy::statchart {

// The number at key, or fallback when absent or not a number.
inline double numberAt(const nlohmann::json& record, std::string_view key, double fallback = 0) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : fallback;
}

// True only for a JSON true at key.
inline bool flagAt(const nlohmann::json& record, std::string_view key) {
  if (!record.is_object()) return false;
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

inline std::string textAt(const nlohmann::json& record, std::string_view key, std::string fallback = {}) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The array at key, or an empty one.
inline const nlohmann::json& listAt(const nlohmann::json& record, std::string_view key) {
  static const nlohmann::json kEmpty = nlohmann::json::array();
  if (!record.is_object()) return kEmpty;
  const auto it = record.find(key);
  return it != record.end() && it->is_array() ? *it : kEmpty;
}

// The data kind of the parameters; positive (the schema default) when unknown.
inline const stats::DataKind& kindOf(const nlohmann::json& params) {
  const stats::DataKind* kind = stats::findDataKind(textAt(params, "dataType"));
  return kind != nullptr ? *kind : *stats::findDataKind("positive");
}

// Decimals in force: 0 for integer kinds.
inline int decimalsOf(const nlohmann::json& params) {
  if (kindOf(params).integer) return 0;
  const double d = numberAt(params, "decimals", 2);
  return d >= 0 && d <= 4 ? static_cast<int>(d) : 2;
}

// The group of a list with this uid, or nullptr (an empty uid matches nothing).
inline const nlohmann::json* findByUid(const nlohmann::json& groups, std::string_view uid) {
  if (uid.empty() || !groups.is_array()) return nullptr;
  for (const nlohmann::json& g : groups) {
    if (textAt(g, "uid") == uid) return &g;
  }
  return nullptr;
}

}  // namespace tsy::statchart
