/*
 * Turns arbitrary JSON into a well-formed plan and writes plans back as JSON. Small readers fetch
 * one field each and absorb missing or mistyped input, so normalizePlan and normalizeConditions
 * can walk the record without checking its shape first. Slots are handled in input order, with a
 * set of ids already used carried from one to the next. The writers emit the keys that the readers
 * look up, so a plan that has been normalised once reads back unchanged.
 */
#include "board/plan/plan.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy::board {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxGroups = 6;

// Cleaning comes before cutting, so the limit counts UTF-16 units of the cleaned text. Anything
// but a string gives an empty result, which callers replace with their own default where they need
// one.
std::string textAt(const json& record, const char* key, std::size_t maxUnits) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return utf16Cut(cleanUserText(it->get<std::string>()), maxUnits);
}

// A finite number rounded and clamped, else the fallback.
int intAt(const json& record, const char* key, int lowest, int highest, int fallback) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return fallback;
  const double x = it->get<double>();
  if (!std::isfinite(x)) return fallback;
  // Clamping happens while the value is still a double, because converting an out-of-range double
  // to int is undefined. An excessive number therefore lands on the limit, not on the fallback: 9
  // columns become 4.
  return static_cast<int>(std::clamp(roundHalfUp(x), static_cast<double>(lowest), static_cast<double>(highest)));
}

// Returns a reference either into the record or to a shared null value, so calls can be nested
// without null checks. The record has to outlive the result.
const json& fieldAt(const json& record, const char* key) {
  static const json none;
  if (!record.is_object()) return none;
  const auto it = record.find(key);
  return it == record.end() ? none : *it;
}

SlotKind kindOf(const json& content) {
  const json& kind = fieldAt(content, "kind");
  if (!kind.is_string() || !fieldAt(content, "spec").is_object()) return SlotKind::empty;
  const std::string k = kind.get<std::string>();
  if (k == "sim") return SlotKind::sim;
  if (k == "measured") return SlotKind::measured;
  if (k == "lanes") return SlotKind::lanes;
  return SlotKind::empty;
}

// The spec is copied without looking inside it. at() cannot throw here, since kindOf reports a
// kind other than empty only when spec is present and an object.
SlotContent normalizeContent(const json& input) {
  SlotContent content;
  content.kind = kindOf(input);
  if (content.kind == SlotKind::empty) return content;
  content.spec = input.at("spec");
  if (content.kind != SlotKind::sim) content.name = textAt(input, "name", 200);
  return content;
}

// An id already taken gets "x" appended, cutting the id so the x's always survive the limit.
std::string uniqueId(const std::string& id, std::set<std::string>& taken) {
  std::string candidate = id;
  // Three slots called a1 become a1, a1x and a1xx; a taken id of 24 characters is cut to 23 before
  // its x. The min keeps the unsigned subtraction from wrapping.
  for (std::size_t k = 1; taken.count(candidate) > 0; ++k) candidate = utf16Cut(id, 24 - std::min<std::size_t>(k, 24)) + std::string(k, 'x');
  taken.insert(candidate);
  return candidate;
}

}  // namespace

// These names must match the strings kindOf accepts, or a written slot would read back as empty.
const char* slotKindName(SlotKind kind) {
  switch (kind) {
    case SlotKind::sim: return "sim";
    case SlotKind::measured: return "measured";
    case SlotKind::lanes: return "lanes";
    case SlotKind::empty: break;
  }
  return "empty";
}

DesignConditions normalizeConditions(const json& input) {
  DesignConditions c;
  const json& groups = fieldAt(input, "groups");
  if (groups.is_array()) {
    for (const json& g : groups) {
      if (c.groups.size() == kMaxGroups) break;
      std::string name = g.is_string() ? utf16Cut(cleanUserText(g.get<std::string>()), 16) : std::string();
      // An unusable name is replaced, not skipped, so that later groups keep the index that pairs
      // them with their effect. With A, an empty name and C, the second becomes 第 2 组.
      if (name.empty()) name = "第 " + std::to_string(c.groups.size() + 1) + " 组";
      c.groups.push_back(std::move(name));
    }
  }
  if (c.groups.empty()) c.groups.push_back("对照");
  if (c.groups.size() < 2) c.groups.push_back("处理");
  const json& effects = fieldAt(input, "effect");
  for (std::size_t i = 0; i < c.groups.size(); ++i) {
    double e = 1;
    // The first group is the reference and stays at 1 even if the input says otherwise; a missing
    // or non-numeric effect also counts as 1.
    if (i > 0 && effects.is_array() && i < effects.size() && effects[i].is_number()) {
      const double x = effects[i].get<double>();
      // Rounds to two decimals before clamping: 1.234 gives 1.23, 0.014 gives 0.01 and then 0.05,
      // and 30 gives 20.
      if (std::isfinite(x)) e = std::clamp(roundHalfUp(x * 100) / 100, 0.05, 20.0);
    }
    c.effect.push_back(e);
  }
  const json& code = fieldAt(input, "cohortCode");
  if (code.is_string()) c.cohortCode = normalizeCohortCode(code.get<std::string>());
  const json& animals = fieldAt(input, "animalsPerGroup");
  // The check comes first so that a missing number leaves the field unset; the fallback of 3 is
  // never reached.
  if (animals.is_number() && std::isfinite(animals.get<double>())) c.animalsPerGroup = intAt(input, "animalsPerGroup", 3, 30, 3);
  return c;
}

Plan normalizePlan(const json& input) {
  Plan plan;
  plan.name = textAt(input, "name", 80);
  if (plan.name.empty()) plan.name = "未命名图版";
  plan.templateId = textAt(input, "template", 24);
  plan.columns = intAt(input, "columns", 1, 4, 2);
  const std::string purpose = textAt(input, "purpose", 24);
  plan.purpose = purpose == "layout" || purpose == "pipeline" || purpose == "method" ? purpose : "teaching";
  plan.lang = textAt(input, "lang", 8) == "en" ? "en" : "zh";
  const json& tag = fieldAt(input, "tag");
  const std::string corner = textAt(tag, "corner", 8);
  // A bottom-left corner is kept on the left as tl; every other unknown value becomes tr.
  plan.tag.corner = corner == "tl" || corner == "bl" ? "tl" : "tr";
  plan.tag.tone = textAt(tag, "tone", 8) == "light" ? "light" : "dark";

  const json& slots = fieldAt(input, "slots");
  std::set<std::string> taken;
  if (slots.is_array()) {
    for (const json& s : slots) {
      if (plan.slots.size() == kMaxSlots) break;
      Slot slot;
      std::string id = textAt(s, "id", 24);
      // Numbered by position in the plan, so an unnamed third slot becomes s3. Entries that are
      // not objects also arrive here and yield empty slots.
      if (id.empty()) id = "s" + std::to_string(plan.slots.size() + 1);
      slot.id = uniqueId(id, taken);
      slot.title = textAt(s, "title", 40);
      slot.hint = textAt(s, "hint", 120);
      slot.span = intAt(s, "span", 1, 6, 1);
      slot.content = normalizeContent(fieldAt(s, "content"));
      const json& placeholder = fieldAt(s, "placeholder");
      if (slot.content.kind != SlotKind::sim && placeholder.is_object()) slot.placeholder = placeholder;
      plan.slots.push_back(std::move(slot));
    }
  }
  plan.conditions = normalizeConditions(fieldAt(input, "conditions"));
  return plan;
}

json toJson(const DesignConditions& c) {
  json out = {{"groups", c.groups}, {"effect", c.effect}};
  // Unset values are left out, so reading the result back leaves them unset again.
  if (c.cohortCode) out["cohortCode"] = *c.cohortCode;
  if (c.animalsPerGroup) out["animalsPerGroup"] = *c.animalsPerGroup;
  return out;
}

json toJson(const Slot& slot) {
  json content = {{"kind", slotKindName(slot.content.kind)}};
  if (slot.content.kind != SlotKind::empty) content["spec"] = slot.content.spec;
  if (slot.content.kind == SlotKind::measured || slot.content.kind == SlotKind::lanes) content["name"] = slot.content.name;
  json out = {{"id", slot.id}, {"title", slot.title}, {"hint", slot.hint}, {"span", slot.span}, {"content", std::move(content)}};
  if (slot.placeholder) out["placeholder"] = *slot.placeholder;
  return out;
}

json toJson(const Plan& plan) {
  json slots = json::array();
  for (const Slot& s : plan.slots) slots.push_back(toJson(s));
  return {{"name", plan.name},
          {"template", plan.templateId},
          {"columns", plan.columns},
          {"purpose", plan.purpose},
          {"lang", plan.lang},
          {"tag", {{"style", "corner"}, {"corner", plan.tag.corner}, {"tone", plan.tag.tone}}},
          {"slots", std::move(slots)},
          {"conditions", toJson(plan.conditions)}};
}

}  // namespace tsy::board
