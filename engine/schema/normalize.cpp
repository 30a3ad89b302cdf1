/*
 * Turns any JSON into a record that fits a list of fields, and fills records with random values
 * that fit. Normalizer::record handles the scalar fields first, because the length of a composite
 * field may come from one of them, and list calls record again for its items. Repairs are appended
 * to one issue vector shared by pointer; a null pointer keeps them silent. Numbers read from the
 * input and numbers drawn at random both pass through snap.
 */
#include "engine/schema/normalize.h"

#include <algorithm>
#include <cmath>

#include "engine/random/random_generator.h"
#include "engine/text/number_parse.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy {

using nlohmann::json;

namespace {

// Decimals of the shortest text of step: 0.01 -> 2, 1 -> 0, 1e-7 -> 7.
int stepDecimals(double step) {
  // The exponent and the digits after the point add up: 2.5e-7 gives 7 + 1 = 8. A positive
  // exponent lowers the count, which stops at 0.
  const std::string text = numberText(step);
  int decimals = 0;
  std::size_t mantissaEnd = text.size();
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    mantissaEnd = e;
    decimals -= std::stoi(text.substr(e + 1));
  }
  const std::size_t point = text.find('.');
  if (point != std::string::npos && point < mantissaEnd) decimals += static_cast<int>(mantissaEnd - point - 1);
  return std::max(decimals, 0);
}

double defaultNumber(const Field& field) {
  return field.defaultValue.is_number() ? field.defaultValue.get<double>() : 0.0;
}

// A JSON number, or a non-blank text that reads as a number.
std::optional<double> numberOf(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseNumberText(value.get_ref<const std::string&>());
  return std::nullopt;
}

// Cleaning comes before cutting, so the limit applies to the cleaned text. A negative limit counts
// as 0.
std::string safeText(const std::string& text, int maxLength) {
  return utf16Cut(cleanUserText(text), static_cast<std::size_t>(std::max(maxLength, 0)));
}

json defaultText(const Field& field) {
  return field.defaultValue.is_string() ? field.defaultValue : json("");
}

json defaultOption(const Field& field) {
  return field.defaultValue.is_string() ? field.defaultValue : json(field.options.empty() ? "" : field.options[0].value);
}

bool isOption(const Field& field, const json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return std::any_of(field.options.begin(), field.options.end(), [&](const FieldOption& o) { return o.value == text; });
}

// Length of a vector, tokens or texts field: its length field, rounded and clamped to [0, 256].
std::size_t lengthFrom(const json& context, const std::string& lengthKey) {
  // A missing, non-numeric or non-finite length gives 0. Text such as "3" is not read as a number
  // here.
  if (!context.is_object()) return 0;
  const auto it = context.find(lengthKey);
  if (it == context.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return 0;
  // So 2.5 gives 3, 300 gives 256 and -1 gives 0. The clamp must precede the cast, since
  // converting a negative double to an unsigned type is undefined.
  return static_cast<std::size_t>(std::clamp(roundHalfUp(v), 0.0, 256.0));
}

class Normalizer {
 public:
  explicit Normalizer(std::vector<SchemaIssue>* issues) : issues_(issues) {}

  json record(const std::vector<const Field*>& fields, const json& rawInput, const json& context,
              const std::string& labelPrefix, const std::string& keyPrefix) {
    // Input that is not an object counts as empty: its fields are absent, not wrong, so they take
    // their defaults without a note. Keys that no field names are dropped, as only field keys are
    // copied to out.
    const json input = rawInput.is_object() ? rawInput : json::object();
    json out = json::object();
    for (const Field* f : fields) {
      if (isComposite(f->type)) continue;
      const auto it = input.find(f->key);
      const bool present = it != input.end();
      out[f->key] = scalar(*f, present ? *it : json(), present, labelPrefix + f->label, keyPrefix + f->key);
    }
    // The record's own scalars override the context: with lanes 9 in the context and 5 in the
    // record, vectors get 5 elements. The merged object is passed on to list items, so a vector
    // inside an item can use a count from outside the list.
    json lengths = context.is_object() ? context : json::object();
    for (auto& [key, value] : out.items()) lengths[key] = value;
    for (const Field* f : fields) {
      if (!isComposite(f->type)) continue;
      const auto it = input.find(f->key);
      const bool present = it != input.end();
      out[f->key] = composite(*f, present ? *it : json(), present, lengths, labelPrefix + f->label, keyPrefix + f->key);
    }
    return out;
  }

 private:
  static bool isComposite(FieldType t) {
    return t == FieldType::List || t == FieldType::Vector || t == FieldType::Tokens || t == FieldType::Texts;
  }

  void note(const std::string& key, const char* templateText, std::vector<std::string> args) {
    if (issues_ == nullptr) return;
    // Braced initialisers are evaluated left to right, so fillTemplate reads args before the last
    // member moves them away.
    issues_->push_back({key, fillTemplate(templateText, args), templateText, std::move(args)});
  }

  // Returns a fitting value, or else the default, with a note only if the key was present. An
  // explicit null is thus reported while a missing key is not.
  json scalar(const Field& f, const json& value, bool present, const std::string& name, const std::string& key) {
    switch (f.type) {
      case FieldType::Boolean:
        if (value.is_boolean()) return value;
        if (present) note(key, schema_messages::kNotBoolean, {name});
        return f.defaultValue.is_boolean() ? f.defaultValue : json(false);
      case FieldType::Enum:
        if (isOption(f, value)) return value;
        if (present) note(key, schema_messages::kNotOption, {name});
        return defaultOption(f);
      case FieldType::Text:
        if (value.is_string()) return safeText(value.get<std::string>(), f.maxLength);
        if (present) note(key, schema_messages::kNotText, {name});
        return defaultText(f);
      case FieldType::Integer:
      case FieldType::Number: {
        if (const auto x = numberOf(value)) {
          const double v = snap(f, *x);
          // Compares the number as typed, so only a range error is noted; moving a value such as
          // 2.5 to the grid is silent.
          if (*x < f.min || *x > f.max) {
            note(key, schema_messages::kOutOfRange, {name, numberText(f.min), numberText(f.max), numberText(v)});
          }
          return v;
        }
        if (present) note(key, schema_messages::kNotNumber, {name});
        return defaultNumber(f);
      }
      default:
        return json();
    }
  }

  // The length field alone decides the size: surplus elements are dropped and missing or unfit
  // ones take the default, all without notes. With length 4 and default 25, [10, "20", "x"]
  // becomes [10, 20, 25, 25].
  json composite(const Field& f, const json& value, bool present, const json& lengths, const std::string& name,
                 const std::string& key) {
    if (f.type == FieldType::List) return list(f, value, present, lengths, name, key);
    const std::size_t n = lengthFrom(lengths, f.lengthKey);
    const json input = value.is_array() ? value : json::array();
    json out = json::array();
    for (std::size_t i = 0; i < n; ++i) {
      const json element = i < input.size() ? input[i] : json();
      if (f.type == FieldType::Vector) {
        const auto x = numberOf(element);
        out.push_back(x ? snap(f, *x) : defaultNumber(f));
      } else if (f.type == FieldType::Tokens) {
        out.push_back(isOption(f, element) ? element : defaultOption(f));
      } else {
        out.push_back(element.is_string() ? json(safeText(element.get<std::string>(), f.maxLength)) : defaultText(f));
      }
    }
    return out;
  }

  // A missing list starts from the default list, while a value that is not an array is noted and
  // starts empty. Items beyond maxItems are cut with one note, and then the list is filled up to
  // minItems, so even a rejected value can end up with items.
  json list(const Field& f, const json& value, bool present, const json& lengths, const std::string& name,
            const std::string& key) {
    json input;
    if (!present) {
      input = f.defaultValue.is_array() ? f.defaultValue : json::array();
    } else if (value.is_array()) {
      input = value;
    } else {
      note(key, schema_messages::kNotList, {name});
      input = json::array();
    }
    std::vector<const Field*> itemFields;
    for (const Field& item : f.itemFields) itemFields.push_back(&item);

    json out = json::array();
    const std::size_t maxItems = static_cast<std::size_t>(std::max(f.maxItems, 0));
    for (std::size_t i = 0; i < input.size() && i < maxItems; ++i) {
      const std::string prefix = name + " " + std::to_string(i + 1) + " · ";
      out.push_back(record(itemFields, input[i], lengths, prefix, key + "." + std::to_string(i) + "."));
    }
    if (input.size() > maxItems) note(key, schema_messages::kTooManyItems, {name, std::to_string(maxItems)});
    // Items appended up to the minimum are silent.
    Normalizer silent(nullptr);
    // Fills by position: a list with one item and a minimum of two gains the second default item,
    // not the first. Past the end of the default list, an empty object gives each item field its
    // own default.
    while (out.size() < static_cast<std::size_t>(std::max(f.minItems, 0))) {
      const std::size_t i = out.size();
      const json seed = f.defaultValue.is_array() && i < f.defaultValue.size() ? f.defaultValue[i] : json::object();
      out.push_back(silent.record(itemFields, seed, lengths, "", ""));
    }
    return out;
  }

  std::vector<SchemaIssue>* issues_;
};

}  // namespace

// Copies character by character and replaces a brace pair only if it holds digits that index an
// argument; other braces stay as they are. Inserted arguments are not scanned again, so a label
// containing {1} stays literal.
std::string fillTemplate(std::string_view templateText, const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < templateText.size(); ++i) {
    if (templateText[i] == '{') {
      const std::size_t close = templateText.find('}', i);
      // Skips an empty pair {}, which would pass the digit test below and make std::stoul throw.
      if (close != std::string_view::npos && close > i + 1) {
        const std::string_view index = templateText.substr(i + 1, close - i - 1);
        if (std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          const std::size_t k = std::stoul(std::string(index));
          if (k < args.size()) {
            out += args[k];
            i = close;
            continue;
          }
        }
      }
    }
    out += templateText[i];
  }
  return out;
}

// Expects min <= max, as std::clamp does. Example for an integer from 1 to 99 in steps of 2: input
// 4 gives (4 - 1) / 2 = 1.5, rounded up to 2, and 1 + 2 * 2 = 5.
double snap(const Field& field, double x) {
  if (!std::isfinite(x)) return defaultNumber(field);
  const double step = field.step > 0 ? field.step : 1;
  double v = std::clamp(x, field.min, field.max);
  const double k = roundHalfUp((v - field.min) / step);
  // The last grid point can lie past max: from 0 to 10 in steps of 4, input 10 gives k = 3 and 12,
  // which this clamp brings back to 10.
  v = std::clamp(field.min + k * step, field.min, field.max);
  if (field.type == FieldType::Integer) return roundHalfUp(v);
  // Grid arithmetic leaves binary noise: -5 + 530 * 0.01 may miss 0.3 by a hair. Writing it with
  // the step's two decimals and reading it back gives the double nearest to 0.3.
  return *parseNumberText(fixedText(v, stepDecimals(step)));
}

NormalizedRecord normalizeRecord(const std::vector<const Field*>& fields, const json& input, const json& context) {
  NormalizedRecord result;
  Normalizer normalizer(&result.issues);
  result.values = normalizer.record(fields, input, context, "", "");
  return result;
}

NormalizedRecord normalizeRecord(const Schema& schema, const json& input, const json& context) {
  return normalizeRecord(schemaFields(schema), input, context);
}

namespace {

// Draws from the part of the slider's range that lies inside [min, max]. If the two do not
// overlap, hi is raised to lo, so the range is never reversed.
double randomNumber(const Field& f, RandomGenerator& g) {
  const double lo = std::max(f.min, f.sliderMin.value_or(f.min));
  const double hi = std::max(lo, std::min(f.max, f.sliderMax.value_or(f.max)));
  return snap(f, g.range(lo, hi));
}

json randomOption(const Field& f, RandomGenerator& g) {
  if (f.options.empty()) return defaultOption(f);
  const auto i = static_cast<std::size_t>(g.uniformInt(static_cast<double>(f.options.size())));
  return f.options[std::min(i, f.options.size() - 1)].value;
}

}  // namespace

// Fixed and hidden fields are passed over without a draw, so changing such a flag or the field
// order shifts the values of the fields that follow.
json randomizeRecord(const std::vector<const Field*>& fields, const json& values, RandomGenerator& g) {
  json out = values.is_object() ? values : json::object();
  for (const Field* f : fields) {
    if (f->fixed || f->hidden) continue;
    const bool composite = f->type == FieldType::Vector || f->type == FieldType::Tokens || f->type == FieldType::List;
    // An absent composite has no elements to redraw, and operator[] below would add it as null.
    if (composite && !out.contains(f->key)) continue;
    json& value = out[f->key];
    switch (f->type) {
      case FieldType::Boolean:
        value = g.uniform() < 0.5;
        break;
      case FieldType::Enum:
        value = randomOption(*f, g);
        break;
      case FieldType::Integer:
      case FieldType::Number:
        value = randomNumber(*f, g);
        break;
      case FieldType::Vector:
        if (value.is_array()) {
          // Elements are replaced in place, so the vector keeps its length even if the field that
          // sets it was redrawn above.
          for (json& element : value) element = randomNumber(*f, g);
        }
        break;
      case FieldType::Tokens:
        if (value.is_array()) {
          for (json& element : value) element = randomOption(*f, g);
        }
        break;
      case FieldType::List:
        if (value.is_array()) {
          std::vector<const Field*> itemFields;
          for (const Field& item : f->itemFields) itemFields.push_back(&item);
          for (json& item : value) item = randomizeRecord(itemFields, item, g);
        }
        break;
      case FieldType::Text:
      case FieldType::Texts:
        break;
    }
  }
  return out;
}

}  // namespace tsy
