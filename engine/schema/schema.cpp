/*
 * Builds form fields, flattens a schema into a field list, and converts fields and whole schemas
 * to and from JSON. Each constructor starts from a default Field and sets just the attributes its
 * type uses; the vector, tokens and texts constructors reuse the number, enum and text ones and
 * then change the type. Writing emits type-specific attributes only for the types that use them,
 * while reading accepts whatever keys are present and fills the rest with defaults. Both
 * directions translate enums through the same name tables, which are indexed by enumerator value,
 * so the tables and the enums must change together.
 */
#include "engine/schema/schema.h"

#include <stdexcept>

namespace tsy {

using nlohmann::json;

Field booleanField(std::string key, std::string label, bool defaultValue) {
  Field f;
  f.type = FieldType::Boolean;
  f.key = std::move(key);
  f.label = std::move(label);
  f.defaultValue = defaultValue;
  return f;
}

Field enumField(std::string key, std::string label, std::vector<FieldOption> options, std::string defaultValue) {
  Field f;
  f.type = FieldType::Enum;
  f.key = std::move(key);
  f.label = std::move(label);
  f.options = std::move(options);
  f.defaultValue = std::move(defaultValue);
  return f;
}

Field textField(std::string key, std::string label, int maxLength, std::string defaultValue) {
  Field f;
  f.type = FieldType::Text;
  f.key = std::move(key);
  f.label = std::move(label);
  f.maxLength = maxLength;
  f.defaultValue = std::move(defaultValue);
  return f;
}

// The bounds and the default are doubles even for integers, so the JSON default is a
// floating-point number: a default of 3 is dumped as 3.0.
Field integerField(std::string key, std::string label, double min, double max, double defaultValue) {
  Field f;
  f.type = FieldType::Integer;
  f.key = std::move(key);
  f.label = std::move(label);
  f.min = min;
  f.max = max;
  f.step = 1;
  f.defaultValue = defaultValue;
  return f;
}

Field numberField(std::string key, std::string label, double min, double max, double step, double defaultValue) {
  Field f;
  f.type = FieldType::Number;
  f.key = std::move(key);
  f.label = std::move(label);
  f.min = min;
  f.max = max;
  f.step = step;
  f.defaultValue = defaultValue;
  return f;
}

// The default and the bounds describe one element, not the whole vector. lengthKey is stored as
// given; nothing here checks that a field with that key exists.
Field vectorField(std::string key, std::string label, std::string lengthKey, double min, double max, double step,
                  double defaultValue) {
  Field f = numberField(std::move(key), std::move(label), min, max, step, defaultValue);
  f.type = FieldType::Vector;
  f.lengthKey = std::move(lengthKey);
  return f;
}

Field tokensField(std::string key, std::string label, std::string lengthKey, std::vector<FieldOption> options,
                  std::string defaultValue) {
  // enumField sets the type to Enum, so the type must be overwritten after the call. toJson relies
  // on Tokens to write both the short marks and lengthKey.
  Field f = enumField(std::move(key), std::move(label), std::move(options), std::move(defaultValue));
  f.type = FieldType::Tokens;
  f.lengthKey = std::move(lengthKey);
  return f;
}

Field textsField(std::string key, std::string label, std::string lengthKey, int maxLength, std::string defaultValue) {
  Field f = textField(std::move(key), std::move(label), maxLength, std::move(defaultValue));
  f.type = FieldType::Texts;
  f.lengthKey = std::move(lengthKey);
  return f;
}

Field listField(std::string key, std::string label, std::string itemName, std::vector<Field> itemFields, int minItems,
                int maxItems, json defaultItems) {
  Field f;
  f.type = FieldType::List;
  f.key = std::move(key);
  f.label = std::move(label);
  f.itemName = std::move(itemName);
  f.itemFields = std::move(itemFields);
  f.minItems = minItems;
  f.maxItems = maxItems;
  // Anything but an array, null included, becomes an empty array, so a list field built here
  // always has an array as its default.
  f.defaultValue = defaultItems.is_array() ? std::move(defaultItems) : json::array();
  return f;
}

// The pointers refer into the caller's schema, so they dangle once it is destroyed or its group or
// field vectors are resized. Only top-level fields are collected; the item fields of a list are
// reached through that list's own entry.
std::vector<const Field*> schemaFields(const Schema& schema) {
  std::vector<const Field*> fields;
  for (const FieldGroup& group : schema.groups) {
    for (const Field& field : group.fields) fields.push_back(&field);
  }
  return fields;
}

namespace {

// Order must match FieldType, because the index is the enumerator value: "enum" sits at index 1
// and FieldType::Enum is 1. A new type needs an enumerator, a name here and a larger loop bound in
// fieldTypeFromName.
constexpr const char* kTypeNames[] = {"boolean", "enum", "text", "integer", "number", "vector", "tokens", "texts", "list"};
constexpr const char* kLayerNames[] = {"design", "values", "image", "layout"};

FieldType fieldTypeFromName(const std::string& name) {
  for (int i = 0; i < 9; ++i) {
    if (name == kTypeNames[i]) return static_cast<FieldType>(i);
  }
  // A type decides which attributes matter, so an unknown name stops the whole read instead of
  // being replaced by a default.
  throw std::invalid_argument("unknown field type: " + name);
}

// Unlike a field type, an unknown layer name is tolerated and falls back to Design, which is also
// the default layer of FieldGroup.
Layer layerFromName(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    if (name == kLayerNames[i]) return static_cast<Layer>(i);
  }
  return Layer::Design;
}

// Vector counts as numeric because its elements share one min, max and step, so toJson writes the
// same range keys for it.
bool isNumeric(FieldType t) { return t == FieldType::Integer || t == FieldType::Number || t == FieldType::Vector; }

}  // namespace

const char* fieldTypeName(FieldType type) { return kTypeNames[static_cast<int>(type)]; }
const char* layerName(Layer layer) { return kLayerNames[static_cast<int>(layer)]; }

// Labels follow the order of the Layer enumerators, as in layerLabelEn; reordering one without the
// others would mislabel groups.
const char* layerLabel(Layer layer) {
  static constexpr const char* kLabels[] = {"实验设计", "数值", "图像", "版式与标注"};
  return kLabels[static_cast<int>(layer)];
}

const char* layerLabelEn(Layer layer) {
  static constexpr const char* kLabels[] = {"Experimental design", "Value", "Image", "Layout and labels"};
  return kLabels[static_cast<int>(layer)];
}

json toJson(const Field& f) {
  // These four keys are written for every field, even when the default is null. The optional ones
  // below are left out when unset, and fieldFromJson restores the same empty state from their
  // absence.
  json j = {{"type", fieldTypeName(f.type)}, {"key", f.key}, {"label", f.label}, {"default", f.defaultValue}};
  if (f.help) j["help"] = *f.help;
  if (!f.labelEn.empty()) j["labelEn"] = f.labelEn;
  if (!f.helpEn.empty()) j["helpEn"] = f.helpEn;
  if (f.fixed) j["fixed"] = true;
  if (f.hidden) j["hidden"] = true;
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
  // this yields key and value members, not nested arrays.
  if (f.showWhen) j["showWhen"] = {{"key", f.showWhen->key}, {"value", f.showWhen->value}};
  if (f.type == FieldType::Enum || f.type == FieldType::Tokens) {
    json options = json::array();
    for (const FieldOption& o : f.options) {
      json option = {{"value", o.value}, {"label", o.label}};
      if (!o.labelEn.empty()) option["labelEn"] = o.labelEn;
      // The mark is written for tokens even when empty. For an enum it is dropped, so it reads
      // back as an empty string.
      if (f.type == FieldType::Tokens) option["short"] = o.shortMark;
      options.push_back(std::move(option));
    }
    j["options"] = std::move(options);
  }
  if (f.type == FieldType::Text || f.type == FieldType::Texts) {
    j["maxLength"] = f.maxLength;
    if (f.placeholder) j["placeholder"] = *f.placeholder;
  }
  if (isNumeric(f.type)) {
    j["min"] = f.min;
    j["max"] = f.max;
    j["step"] = f.step;
    if (f.sliderMin) j["sliderMin"] = *f.sliderMin;
    if (f.sliderMax) j["sliderMax"] = *f.sliderMax;
    if (f.unit) j["unit"] = *f.unit;
    if (!f.presets.empty()) {
      json presets = json::array();
      for (const NumberPreset& p : f.presets) presets.push_back({{"value", p.value}, {"label", p.label}});
      j["presets"] = std::move(presets);
    }
  }
  if (f.type == FieldType::Vector || f.type == FieldType::Tokens || f.type == FieldType::Texts) j["lengthKey"] = f.lengthKey;
  if (f.type == FieldType::List) {
    json items = json::array();
    // Item fields go through this same function, so a list nested inside a list is written to any
    // depth.
    for (const Field& item : f.itemFields) items.push_back(toJson(item));
    j["itemFields"] = std::move(items);
    j["itemName"] = f.itemName;
    if (f.titleKey) j["titleKey"] = *f.titleKey;
    j["minItems"] = f.minItems;
    j["maxItems"] = f.maxItems;
  }
  return j;
}

json toJson(const Schema& schema) {
  json groups = json::array();
  for (const FieldGroup& g : schema.groups) {
    json fields = json::array();
    for (const Field& f : g.fields) fields.push_back(toJson(f));
    json group = {{"id", g.id}, {"label", g.label}, {"layer", layerName(g.layer)}, {"fields", std::move(fields)}};
    if (!g.labelEn.empty()) group["labelEn"] = g.labelEn;
    groups.push_back(std::move(group));
  }
  return {{"groups", std::move(groups)}};
}

// Rebuilds a field without checking it against its type: a missing key takes the default, so
// {"key": "n"} becomes a boolean field with a null default and step 1. A key present with the
// wrong JSON type makes the library throw, as does a null where a string is required.
Field fieldFromJson(const json& j) {
  Field f;
  f.type = fieldTypeFromName(j.value("type", "boolean"));
  f.key = j.value("key", "");
  f.label = j.value("label", "");
  f.defaultValue = j.contains("default") ? j["default"] : json();
  // Optional members are set only when the key exists, which keeps "absent" distinct from an empty
  // string. The contains check must come first, since operator[] on a const json cannot add a
  // missing key.
  if (j.contains("help")) f.help = j["help"].get<std::string>();
  f.labelEn = j.value("labelEn", "");
  f.helpEn = j.value("helpEn", "");
  f.fixed = j.value("fixed", false);
  f.hidden = j.value("hidden", false);
  if (j.contains("showWhen")) f.showWhen = ShowWhen{j["showWhen"].value("key", ""), j["showWhen"].value("value", json())};
  if (j.contains("options")) {
    for (const json& o : j["options"]) {
      // Positional initialisation in the member order of FieldOption: value, label, shortMark,
      // labelEn. All are strings, so a swapped pair would compile without complaint.
      f.options.push_back({o.value("value", ""), o.value("label", ""), o.value("short", ""), o.value("labelEn", "")});
    }
  }
  f.maxLength = j.value("maxLength", 0);
  if (j.contains("placeholder")) f.placeholder = j["placeholder"].get<std::string>();
  f.min = j.value("min", 0.0);
  f.max = j.value("max", 0.0);
  f.step = j.value("step", 1.0);
  if (j.contains("sliderMin")) f.sliderMin = j["sliderMin"].get<double>();
  if (j.contains("sliderMax")) f.sliderMax = j["sliderMax"].get<double>();
  if (j.contains("unit")) f.unit = j["unit"].get<std::string>();
  if (j.contains("presets")) {
    for (const json& p : j["presets"]) f.presets.push_back({p.value("value", 0.0), p.value("label", "")});
  }
  f.lengthKey = j.value("lengthKey", "");
  if (j.contains("itemFields")) {
    for (const json& item : j["itemFields"]) f.itemFields.push_back(fieldFromJson(item));
  }
  f.itemName = j.value("itemName", "");
  if (j.contains("titleKey")) f.titleKey = j["titleKey"].get<std::string>();
  f.minItems = j.value("minItems", 0);
  f.maxItems = j.value("maxItems", 0);
  return f;
}

// Null, a non-object or an object without "groups" gives an empty schema. An unknown field type
// inside a group still throws, and then no partial schema is returned.
Schema schemaFromJson(const json& j) {
  Schema schema;
  if (!j.is_object() || !j.contains("groups")) return schema;
  for (const json& g : j["groups"]) {
    // The empty braces hold the place of the fields vector, filled just below, so that labelEn
    // lands in the last member.
    FieldGroup group{g.value("id", ""), g.value("label", ""), layerFromName(g.value("layer", "design")), {},
                     g.value("labelEn", "")};
    for (const json& f : g["fields"]) group.fields.push_back(fieldFromJson(f));
    schema.groups.push_back(std::move(group));
  }
  return schema;
}

}  // namespace tsy
