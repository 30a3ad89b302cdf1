// Normalisation of parameter and style records against their schemas. It never fails: every
// value that does not fit is replaced, and a repair note says so.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/schema.h"

namespace tsy {

class RandomGenerator;

// One repair note: the field's path, the Chinese message, and its template and arguments so
// that the page can translate it.
struct SchemaIssue {
  std::string key;
  std::string message;
  std::string templateText;
  std::vector<std::string> args;
};

// A normalised record and the repairs made on the way.
struct NormalizedRecord {
  nlohmann::json values;
  std::vector<SchemaIssue> issues;
};

// Clamps to [min, max], snaps to the step grid that starts at min, and rounds a number field to
// the decimals of its step. A non-finite value gives the default (elementDefault for vectors).
double snap(const Field& field, double x);

NormalizedRecord normalizeRecord(const std::vector<const Field*>& fields, const nlohmann::json& input,
                                 const nlohmann::json& context);
NormalizedRecord normalizeRecord(const Schema& schema, const nlohmann::json& input, const nlohmann::json& context);

// Replaces every value that is neither fixed nor hidden with a random one, drawing in field order.
nlohmann::json randomizeRecord(const std::vector<const Field*>& fields, const nlohmann::json& values,
                               RandomGenerator& generator);

// The messages in Chinese and their translation templates (Chinese, {0}-style placeholders).
namespace schema_messages {
inline constexpr const char* kNotBoolean = "「{0}」不是开关值，已恢复默认";
inline constexpr const char* kNotOption = "「{0}」的取值不在选项内，已恢复默认";
inline constexpr const char* kNotText = "「{0}」不是文字，已恢复默认";
inline constexpr const char* kOutOfRange = "「{0}」超出 {1}–{2}，已调整为 {3}";
inline constexpr const char* kNotNumber = "「{0}」不是数值，已恢复默认";
inline constexpr const char* kNotList = "「{0}」不是列表，已清空";
inline constexpr const char* kTooManyItems = "「{0}」最多 {1} 项，多出的已去掉";
}  // namespace schema_messages

// Fills {0}, {1}, ... in a template.
std::string fillTemplate(std::string_view templateText, const std::vector<std::string>& args);

}  // namespace tsy
