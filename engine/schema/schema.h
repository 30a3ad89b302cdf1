// Parameter and style schemas: field groups and fields, from which forms are built, incoming
// records are repaired and parameters are randomised.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

enum class FieldType { Boolean, Enum, Text, Integer, Number, Vector, Tokens, Texts, List };

// What a field group holds; the form shows the layers in this order.
enum class Layer { Design, Values, Image, Layout };

// One choice of an enum or tokens field; shortMark is the one-character mark of a token.
struct FieldOption {
  std::string value{};
  std::string label{};
  std::string shortMark{};
  std::string labelEn{};  // the English twin for the page's dictionary; empty when none
};

// A quick choice offered beside a numeric field.
struct NumberPreset {
  double value = 0;
  std::string label;
};

// Shows a field only while another field of the same record has one of these values.
struct ShowWhen {
  std::string key;
  nlohmann::json value;  // a single value or a list of values
};

// One field. Attributes that a type does not use keep their empty defaults.
struct Field {
  FieldType type = FieldType::Boolean;
  std::string key;
  std::string label;
  nlohmann::json defaultValue;  // per element for vector, tokens and texts; partial items for list
  std::optional<std::string> help;
  std::string labelEn;  // English twins of label and help for the page's dictionary
  std::string helpEn;
  bool fixed = false;   // kept when all parameters are randomised
  bool hidden = false;  // internal state: never shown, never randomised
  std::optional<ShowWhen> showWhen;

  std::vector<FieldOption> options;  // enum, tokens
  int maxLength = 0;                 // text, texts
  std::optional<std::string> placeholder;
  double min = 0;  // integer, number, vector
  double max = 0;
  double step = 1;
  std::optional<double> sliderMin;
  std::optional<double> sliderMax;
  std::optional<std::string> unit;
  std::vector<NumberPreset> presets;
  std::string lengthKey;  // vector, tokens, texts
  std::vector<Field> itemFields;  // list
  std::string itemName;
  std::optional<std::string> titleKey;
  int minItems = 0;
  int maxItems = 0;

  // Chainable refinements for writing schemas by hand.
  Field& withHelp(std::string text, std::string english = {}) {
    help = std::move(text);
    helpEn = std::move(english);
    return *this;
  }
  Field& en(std::string english) { labelEn = std::move(english); return *this; }
  Field& asFixed() { fixed = true; return *this; }
  Field& asHidden() { hidden = true; return *this; }
  Field& shownWhen(std::string otherKey, nlohmann::json value) { showWhen = ShowWhen{std::move(otherKey), std::move(value)}; return *this; }
  Field& withSlider(double lo, double hi) { sliderMin = lo; sliderMax = hi; return *this; }
  Field& withUnit(std::string u) { unit = std::move(u); return *this; }
  Field& withPresets(std::vector<NumberPreset> p) { presets = std::move(p); return *this; }
  Field& withPlaceholder(std::string p) { placeholder = std::move(p); return *this; }
};

// An ordered group of fields with its display label and layer.
struct FieldGroup {
  std::string id{};
  std::string label{};
  Layer layer = Layer::Design;
  std::vector<Field> fields{};
  std::string labelEn{};
};

// A parameter or style schema.
struct Schema {
  std::vector<FieldGroup> groups;
};

// Field constructors, one per type.
Field booleanField(std::string key, std::string label, bool defaultValue);
Field enumField(std::string key, std::string label, std::vector<FieldOption> options, std::string defaultValue);
Field textField(std::string key, std::string label, int maxLength, std::string defaultValue);
Field integerField(std::string key, std::string label, double min, double max, double defaultValue);
Field numberField(std::string key, std::string label, double min, double max, double step, double defaultValue);
Field vectorField(std::string key, std::string label, std::string lengthKey, double min, double max, double step,
                  double defaultValue);
Field tokensField(std::string key, std::string label, std::string lengthKey, std::vector<FieldOption> options,
                  std::string defaultValue);
Field textsField(std::string key, std::string label, std::string lengthKey, int maxLength, std::string defaultValue);
Field listField(std::string key, std::string label, std::string itemName, std::vector<Field> itemFields, int minItems,
                int maxItems, nlohmann::json defaultItems);

// All fields of all groups, in order.
std::vector<const Field*> schemaFields(const Schema& schema);

const char* fieldTypeName(FieldType type);
const char* layerName(Layer layer);
// "实验设计", "数值", "图像", "版式与标注" and their English twins.
const char* layerLabel(Layer layer);
const char* layerLabelEn(Layer layer);

// The JSON form shared with the page (module metas); fromJson accepts what toJson writes.
nlohmann::json toJson(const Field& field);
nlohmann::json toJson(const Schema& schema);
Field fieldFromJson(const nlohmann::json& json);
Schema schemaFromJson(const nlohmann::json& json);

}  // namespace tsy
