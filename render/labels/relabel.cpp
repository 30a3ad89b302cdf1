/*
 * Applies the user's renames, hidden labels and added labels to a rendered figure. relabel first
 * walks the untouched result and records its label texts, then builds the edits from the settings
 * and those records, and only then changes layout and panels. The collected renames can afterwards
 * be passed to relabelTables so that tables show the same names. Provenance marks are neither
 * hidden nor renamed by the edits.
 */
#include "render/labels/relabel.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/text/utf16.h"
#include "render/labels/label_candidates.h"

namespace tsy {

namespace {

using TextSet = std::set<std::string, std::less<>>;

bool isBlank(std::string_view text) { return trimText(text).empty(); }

// The relabel value of a text when the user gave a non-blank one.
const std::string* renameOf(const TextMap& relabel, std::string_view text) {
  // A blank replacement counts as no rename, so the original text stays instead of disappearing.
  const std::string* value = relabel.find(text);
  return value != nullptr && !isBlank(*value) ? value : nullptr;
}

// Step one: every plausible label text of the rendering joins the label list once.
class LabelCollector {
 public:
  LabelCollector(std::vector<LabelRecord>& labels, const TextSettings& settings, TextMap& renames)
      : labels_(labels), settings_(settings), renames_(renames) {
    // Base and shown forms of the records passed in are both known from the start, so neither is
    // recorded again.
    for (const LabelRecord& record : labels_) {
      known_.insert(record.base);
      known_.insert(record.shown);
    }
  }

  void offer(std::string_view text) {
    const std::string_view trimmed = trimText(text);
    if (!isLabelCandidate(trimmed, settings_.lang) || known_.count(trimmed) != 0) return;
    const std::string* value = renameOf(settings_.relabel, trimmed);
    // Control renamed to Vehicle gives the record {Control, Vehicle}. Both names become known, so
    // a later text "Vehicle" does not get a record of its own.
    std::string shown = value != nullptr ? *value : std::string(trimmed);
    labels_.push_back({std::string(trimmed), shown});
    known_.insert(std::string(trimmed));
    known_.insert(shown);
    if (shown != trimmed) renames_.add(std::string(trimmed), shown);
  }

  // Without this overload a std::string argument would convert equally well to string_view and to
  // optional, and the call would be ambiguous.
  void offer(const std::string& text) { offer(std::string_view(text)); }
  void offer(const std::optional<std::string>& text) {
    if (text) offer(std::string_view(*text));
  }

 private:
  std::vector<LabelRecord>& labels_;
  const TextSettings& settings_;
  TextMap& renames_;
  TextSet known_;
};

// New records follow this walk: stack layout first, then the panels in order. Of the matrix only
// the row names are offered, not the cells.
void collectLabels(const RenderResult& result, LabelCollector& collector) {
  if (result.layout) {
    if (const auto* stack = std::get_if<StackLayout>(&*result.layout)) {
      collector.offer(stack->title);
      for (const std::string& label : stack->columnLabels) collector.offer(label);
      for (const StackBracket& bracket : stack->brackets) collector.offer(bracket.label);
      for (const StackMatrixRow& row : stack->matrix) collector.offer(row.name);
    }
  }
  for (const Panel& panel : result.panels) {
    if (const auto* vector = std::get_if<VectorPanel>(&panel)) {
      collector.offer(vector->title);
      for (const Primitive& item : vector->items) {
        if (const auto* text = std::get_if<TextPrimitive>(&item)) collector.offer(text->text);
      }
    } else {
      const auto& raster = std::get<RasterPanel>(panel);
      collector.offer(raster.title);
      if (raster.side) {
        collector.offer(raster.side->left);
        collector.offer(raster.side->right);
        for (const SideTick& tick : raster.side->ticks) collector.offer(tick.label);
      }
    }
  }
}

// The user's renames and hidden labels as they apply to one text.
class LabelEdits {
 public:
  // A hidden label is stored under its own text, its rename and the shown form of its record,
  // because the rendering may contain any of them. Only settings.relabel is kept by reference, so
  // the settings must outlive this object.
  LabelEdits(const TextSettings& settings, const std::vector<LabelRecord>& labels)
      : relabel_(settings.relabel) {
    for (const std::string& text : settings.hidden) {
      hidden_.insert(text);
      if (const std::string* value = renameOf(relabel_, text)) hidden_.insert(*value);
      for (const LabelRecord& record : labels) {
        if (record.base == text) hidden_.insert(record.shown);
      }
    }
  }

  bool hides(std::string_view text) const {
    const std::string_view trimmed = trimText(text);
    if (trimmed.empty() || isProvenanceText(trimmed)) return false;
    if (hidden_.count(trimmed) != 0) return true;
    // Hiding "Control" also hides "Control, n = 6". The exact lookup above is still needed, since
    // startsWithLabel is false for equal texts.
    return std::any_of(hidden_.begin(), hidden_.end(),
                       [&](const std::string& head) { return startsWithLabel(trimmed, head); });
  }

  std::string relabelled(const std::string& text) const {
    if (relabel_.empty()) return text;
    // trimmed must be a view into text itself: the subtraction of the data pointers below gives
    // the number of leading bytes to keep.
    const std::string_view trimmed = trimText(text);
    if (trimmed.empty() || isProvenanceText(trimmed)) return text;
    if (const std::string* value = renameOf(relabel_, trimmed)) {
      // Surrounding spaces stay; only the trimmed part is replaced.
      const std::size_t lead = static_cast<std::size_t>(trimmed.data() - text.data());
      return text.substr(0, lead) + *value + text.substr(lead + trimmed.size());
    }
    // Reached only when the whole text has no rename. The first entry that fits wins and the
    // result is not searched again: "Control, n = 6" becomes "Vehicle, n = 6".
    for (const auto& [key, value] : relabel_.entries()) {
      // An empty key would fit any text that begins with a separator, such as "（n=3）".
      if (key.empty() || isBlank(value)) continue;
      if (startsWithLabel(trimmed, key)) return value + std::string(trimmed.substr(key.size()));
    }
    return text;
  }

  // Relabelled, or empty when hidden.
  std::string shownOrEmpty(const std::string& text) const { return hides(text) ? std::string() : relabelled(text); }

 private:
  const TextMap& relabel_;
  TextSet hidden_;
};

TextPrimitive addedLabelText(const AddedLabel& label, double panelWidth, double panelHeight) {
  TextPrimitive text;
  // Positions are percentages of the panel, so xPct 50 on a panel 200 wide gives x 100; the middle
  // anchors centre the text there.
  text.x = label.xPct / 100 * panelWidth;
  text.y = label.yPct / 100 * panelHeight;
  text.text = label.text;
  text.size = label.size;
  text.anchor = TextAnchor::Middle;
  text.baseline = TextBaseline::Middle;
  text.fill = label.color;
  text.weight = label.bold ? 700 : 500;
  if (label.rotate != 0) text.rotate = label.rotate;
  return text;
}

void editStack(StackLayout& stack, const LabelEdits& edits) {
  if (stack.title) *stack.title = edits.shownOrEmpty(*stack.title);
  // A hidden column label is emptied, not erased, so the labels after it keep their column index.
  // Brackets and matrix rows are erased.
  for (std::string& label : stack.columnLabels) label = edits.shownOrEmpty(label);
  // Hiding is decided on the original text, before renaming. With A renamed to B and B hidden, the
  // text A stays and is shown as B; in the reverse order it would vanish.
  std::erase_if(stack.brackets, [&](const StackBracket& b) { return edits.hides(b.label); });
  for (StackBracket& bracket : stack.brackets) bracket.label = edits.relabelled(bracket.label);
  std::erase_if(stack.matrix, [&](const StackMatrixRow& row) { return edits.hides(row.name); });
  for (StackMatrixRow& row : stack.matrix) row.name = edits.relabelled(row.name);
}

void editVectorPanel(VectorPanel& panel, const LabelEdits& edits, const std::vector<const AddedLabel*>& added) {
  panel.title = edits.shownOrEmpty(panel.title);
  std::erase_if(panel.items, [&](const Primitive& item) {
    const auto* text = std::get_if<TextPrimitive>(&item);
    return text != nullptr && edits.hides(text->text);
  });
  for (Primitive& item : panel.items) {
    if (auto* text = std::get_if<TextPrimitive>(&item)) text->text = edits.relabelled(text->text);
  }
  // Added last, so the user's own labels are neither hidden nor renamed by the steps above, and
  // they follow the panel's other items.
  for (const AddedLabel* label : added) panel.items.push_back(addedLabelText(*label, panel.width, panel.height));
}

// A raster panel with added labels becomes a vector panel showing its pixels as one image.
VectorPanel rasterWithLabels(RasterPanel&& raster, const std::vector<const AddedLabel*>& added) {
  VectorPanel panel;
  panel.id = std::move(raster.id);
  panel.title = raster.title.value_or(std::string());
  panel.width = raster.width;
  panel.height = raster.height;
  // The panel takes the pixel size of the raster and the image fills it, so label percentages
  // refer to the full picture.
  panel.plot = PlotBox{0, 0, panel.width, panel.height};
  ImagePrimitive image;
  image.x = 0;
  image.y = 0;
  image.w = panel.width;
  image.h = panel.height;
  image.width = raster.width;
  image.height = raster.height;
  image.rgb = std::move(raster.rgb);
  image.smooth = true;
  panel.items.push_back(std::move(image));
  for (const AddedLabel* label : added) panel.items.push_back(addedLabelText(*label, panel.width, panel.height));
  return panel;
}

Panel editRasterPanel(RasterPanel raster, const LabelEdits& edits, const std::vector<const AddedLabel*>& added,
                      bool stacked) {
  if (raster.title) {
    if (edits.hides(*raster.title)) {
      // Reset rather than emptied, so the raster panel has no title at all.
      raster.title.reset();
    } else {
      raster.title = edits.relabelled(*raster.title);
    }
  }
  if (raster.side) {
    if (raster.side->left) raster.side->left = edits.relabelled(*raster.side->left);
    if (raster.side->right) raster.side->right = edits.relabelled(*raster.side->right);
    std::erase_if(raster.side->ticks, [&](const SideTick& tick) { return edits.hides(tick.label); });
    for (SideTick& tick : raster.side->ticks) tick.label = edits.relabelled(tick.label);
  }
  // Strips of a stack stay pixels; labels placed on them there are not drawn.
  if (added.empty() || stacked) return raster;
  return rasterWithLabels(std::move(raster), added);
}

}  // namespace

RelabelledRender relabel(RenderResult result, std::vector<LabelRecord> labels, const TextSettings& settings,
                         TextMap& renames) {
  LabelCollector collector(labels, settings, renames);
  // Has to run before any edit, because the records need the texts as the module drew them.
  collectLabels(result, collector);
  // Every non-blank rename enters the map, including those for texts that this figure does not
  // contain.
  for (const auto& [key, value] : settings.relabel.entries()) {
    if (!isBlank(value)) renames.add(key, value);
  }
  // With nothing to apply the figure goes back unchanged, but the label list has been filled by
  // now.
  if (settings.relabel.empty() && settings.hidden.empty() && settings.added.empty()) {
    return {std::move(result), std::move(labels)};
  }

  // Built after collecting, so that the shown forms of the new records are known to the hiding
  // rules.
  const LabelEdits edits(settings, labels);
  // Must be read before result is moved from in the next line.
  const bool stacked = std::holds_alternative<StackLayout>(effectiveLayout(result));
  RenderResult out = std::move(result);
  if (out.layout) {
    if (auto* stack = std::get_if<StackLayout>(&*out.layout)) editStack(*stack, edits);
  }

  // Labels on a panel that does not exist go to the nearest one.
  std::vector<std::vector<const AddedLabel*>> addedByPanel(out.panels.size());
  // With no panels last would be -1, and std::clamp is undefined when the upper bound is below the
  // lower one.
  if (!out.panels.empty()) {
    const int last = static_cast<int>(out.panels.size()) - 1;
    for (const AddedLabel& label : settings.added) {
      // With three panels index 7 goes to panel 2 and index -1 to panel 0. The pointers refer to
      // settings.added, which outlives this call.
      addedByPanel[static_cast<std::size_t>(std::clamp(label.panelIndex, 0, last))].push_back(&label);
    }
  }
  for (std::size_t i = 0; i < out.panels.size(); ++i) {
    Panel& panel = out.panels[i];
    if (auto* vector = std::get_if<VectorPanel>(&panel)) {
      editVectorPanel(*vector, edits, addedByPanel[i]);
    } else {
      // The raster is moved into the parameter before the result is assigned back, so the panel
      // may safely change its type from raster to vector here.
      panel = editRasterPanel(std::move(std::get<RasterPanel>(panel)), edits, addedByPanel[i], stacked);
    }
  }
  return {std::move(out), std::move(labels)};
}

// Renames whole cells only: a cell "Control" changes, while "Control, n = 6" stays, as there is no
// prefix search or trimming here. Column keys and cells that are not strings are left alone.
std::vector<ResultTable> relabelTables(std::vector<ResultTable> tables, const TextMap& renames) {
  if (renames.empty()) return tables;
  for (ResultTable& table : tables) {
    for (nlohmann::json& row : table.rows) {
      if (!row.is_object()) continue;
      for (auto& cell : row.items()) {
        if (!cell.value().is_string()) continue;
        const auto& text = cell.value().get_ref<const std::string&>();
        if (isProvenanceText(text)) continue;
        // The assignment replaces the string that text refers to, so text must not be used after
        // it.
        if (const std::string* shown = renames.find(text)) cell.value() = *shown;
      }
    }
  }
  return tables;
}

}  // namespace tsy
