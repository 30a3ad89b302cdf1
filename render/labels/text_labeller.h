// TextLabeller: the per-request source of every display string a module draws or tabulates.
// It picks Chinese or English wording, translates user-entered names, applies the user's
// renames and records each label it produced and each rename it made.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/wording.h"
#include "render/labels/text_map.h"
#include "render/labels/text_settings.h"
#include "render/labels/word_map.h"

namespace tsy {

// A label as produced (base) and as displayed (shown).
struct LabelRecord {
  std::string base{};
  std::string shown{};

  friend bool operator==(const LabelRecord&, const LabelRecord&) = default;
};

// One request's labeller; not shared between requests or threads.
class TextLabeller final : public Wording {
 public:
  // Chinese, no renames, the common word map: for a module given no labeller.
  TextLabeller();
  // Settings as normalised; words is the labeller's whole map (see labellerWordMap).
  TextLabeller(TextSettings settings, WordMap words);

  Language lang() const override { return settings_.lang; }

  // The module string to show: en in English when given, else zh, after the user's rename.
  std::string t(std::string_view zh, std::string_view en = {});

  // The English form of a user-entered Chinese name; unchanged in Chinese or when unknown.
  std::string u(std::string_view text) override;

  // zh or en by language (en only when given), with no rename and nothing recorded.
  std::string pick(std::string_view zh, std::string_view en) const override;

  // Labels in first-use order.
  const std::vector<LabelRecord>& labels() const { return labels_; }

  // A copy of the renames so far (source text -> shown text), for the relabelling passes.
  TextMap renames() const { return renames_; }

 private:
  TextSettings settings_;
  WordMap words_;
  std::vector<LabelRecord> labels_;
  std::set<std::string, std::less<>> recordedBases_;
  TextMap renames_;
};

}  // namespace tsy
