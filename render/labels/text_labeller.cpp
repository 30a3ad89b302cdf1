#include "render/labels/text_labeller.h"

#include <utility>

#include "engine/text/utf16.h"
#include "render/labels/label_candidates.h"

namespace tsy {

TextLabeller::TextLabeller() : words_(commonWordMap()) {}

TextLabeller::TextLabeller(TextSettings settings, WordMap words)
    : settings_(std::move(settings)), words_(std::move(words)) {}

std::string TextLabeller::t(std::string_view zh, std::string_view en) {
  const std::string_view original = settings_.lang == Language::En && !en.empty() ? en : zh;
  if (original.empty()) return {};
  std::string shown(original);
  if (!isProvenanceText(original)) {
    const std::string* value = settings_.relabel.find(original);
    if (value != nullptr && !trimText(*value).empty()) shown = *value;
  }
  if (recordedBases_.insert(std::string(original)).second) {
    labels_.push_back({std::string(original), shown});
  }
  // In English this maps the Chinese source to its English form for the table pass. An
  // empty source would turn every empty table cell into this text, so it is not recorded.
  if (!zh.empty() && shown != zh) renames_.add(std::string(zh), shown);
  return shown;
}

std::string TextLabeller::u(std::string_view text) {
  if (settings_.lang != Language::En || text.empty()) return std::string(text);
  auto english = translateWord(words_, trimText(text));
  if (!english) return std::string(text);
  if (*english != text) renames_.add(std::string(text), *english);
  return *english;
}

std::string TextLabeller::pick(std::string_view zh, std::string_view en) const {
  return std::string(settings_.lang == Language::En && !en.empty() ? en : zh);
}

}  // namespace tsy
