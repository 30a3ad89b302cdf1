/*
 * Turns processed rows into the groups that charts and tests work on, keeping the origin of each
 * value beside it. Rows are first sorted into one list per design group. A paired design with two
 * groups then has its lists matched and cut to complete pairs; otherwise repeated sample ids may
 * be reported. Only after that are values and sources copied out together, so both keep the same
 * order. Problems in the data become notes and do not stop the build.
 */
#include "measured/analysis/measured_dataset.h"

#include <algorithm>
#include <map>

#include "engine/schema/normalize.h"

namespace tsy::measured {
namespace {

// Notes name at most this many sample ids.
constexpr std::size_t kListedKeys = 6;

// Keeps a value, its origin and its row together, so that filtering or reordering cannot separate
// them.
struct Entry {
  double value = 0;
  DatasetValue source;
  std::size_t row = 0;
};

using GroupEntries = std::vector<Entry>;

std::string joined(const std::vector<std::string>& items, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
    if (i > 0) out += "、";
    out += items[i];
  }
  return out;
}

// Pairs the two groups by sample id when every value of both carries one, else by row number;
// the paired groups follow the first group's order.
void pairGroups(GroupEntries& first, GroupEntries& second, std::vector<std::string>& notes) {
  const auto allHaveIds = [](const GroupEntries& g) {
    return std::all_of(g.begin(), g.end(), [](const Entry& e) { return !e.source.id.empty(); });
  };
  // One missing id in either group switches both to row numbers; mixing the two kinds of key could
  // match an id with an unrelated row.
  const bool byId = !first.empty() && !second.empty() && allHaveIds(first) && allHaveIds(second);
  const auto key = [&](const Entry& e) { return byId ? e.source.id : std::to_string(e.row + 1); };

  std::vector<std::string> repeated;
  std::map<std::string, bool> isRepeated;
  for (const GroupEntries* g : {&first, &second}) {
    // Counted afresh for each group: a key found once in both is a pair, not a repetition.
    std::map<std::string, int> count;
    for (const Entry& e : *g) ++count[key(e)];
    for (const Entry& e : *g) {
      const std::string k = key(e);
      // isRepeated is shared by both groups, so a key repeated in one is dropped from the other as
      // well and is listed once.
      if (count[k] > 1 && !isRepeated[k]) {
        isRepeated[k] = true;
        repeated.push_back(k);
      }
    }
  }
  if (!repeated.empty()) {
    notes.push_back(fillTemplate(
        "配对设计：样本 ID（{0}）在同一组内重复出现，未做「技术重复汇总」前无法唯一配对，未纳入配对检验",
        {joined(repeated, kListedKeys)}));
  }

  // Repeated keys are out, so every remaining key stands at most once in each group.
  std::map<std::string, std::size_t> inSecond;
  for (std::size_t j = 0; j < second.size(); ++j) {
    const std::string k = key(second[j]);
    if (!isRepeated[k]) inSecond.emplace(k, j);
  }
  GroupEntries pairedFirst;
  GroupEntries pairedSecond;
  // Starts with all keys of the second group, loses one per pair found and gains one per value of
  // the first group without a partner. With rows 1 to 4 against 1 to 5 it goes from 5 down to 1.
  // Values with repeated keys are not counted, as they have their own note.
  std::size_t unpaired = inSecond.size();
  for (const Entry& e : first) {
    const std::string k = key(e);
    if (isRepeated[k]) continue;
    const auto partner = inSecond.find(k);
    if (partner == inSecond.end()) {
      ++unpaired;
      continue;
    }
    pairedFirst.push_back(e);
    pairedSecond.push_back(second[partner->second]);
    --unpaired;
  }
  if (unpaired > 0) {
    notes.push_back(fillTemplate("配对设计：有 {0} 个值没有配对对象，没有纳入图和检验", {std::to_string(unpaired)}));
  }
  // From here both lists have the same length and equal positions are partners. Both are empty if
  // nothing matched.
  first = std::move(pairedFirst);
  second = std::move(pairedSecond);
}

// Group–id pairs seen more than once, in order of first appearance.
std::vector<std::string> repeatedIds(const std::vector<std::string>& groups, const std::vector<GroupEntries>& entries) {
  std::vector<std::string> out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::map<std::string, int> count;
    for (const Entry& e : entries[g]) {
      if (!e.source.id.empty()) ++count[e.source.id];
    }
    for (const Entry& e : entries[g]) {
      // An empty id was not counted above, so its count is 0 here and it is never listed.
      int& c = count[e.source.id];
      if (c > 1) {
        out.push_back(groups[g] + ":" + e.source.id);
        c = 0;  // listed once
      }
    }
  }
  return out;
}

}  // namespace

// Groups keep the order of the design, and one without values stays in the result as an empty
// group.
MeasuredDataset buildDataset(const Processing& processing, const DatasetDesign& design) {
  MeasuredDataset out;
  out.name = !design.variableName.empty() ? design.variableName
             : !design.valueName.empty()  ? design.valueName
                                          : "数值";
  out.lower = design.lower;
  out.upper = design.upper;

  std::vector<GroupEntries> entries(design.groups.size());
  for (const ProcessedRow& r : processing.rows) {
    // Rows that are not usable or hold no value are left out, as are those whose group is not in
    // the design.
    if (!r.usable() || !r.value) continue;
    const auto at = std::find(design.groups.begin(), design.groups.end(), r.group);
    if (at == design.groups.end()) continue;
    entries[static_cast<std::size_t>(at - design.groups.begin())].push_back(
        {*r.value, {r.ref, r.id, r.status == RowStatus::imputed}, r.row});
  }

  // With any other number of groups the request for pairing is ignored and the data are treated as
  // unpaired.
  const bool pairing = design.paired && design.groups.size() == 2;
  if (pairing) {
    pairGroups(entries[0], entries[1], out.notes);
  } else if (design.hasIds) {
    const std::vector<std::string> repeated = repeatedIds(design.groups, entries);
    if (!repeated.empty()) {
      // The closing mark is added only when there are more ids than the note lists.
      out.notes.push_back(fillTemplate(
          "进入统计的数据含重复样本 ID（{0}{1}）；若为技术复孔，请添加「技术重复汇总」避免伪重复",
          {joined(repeated, kListedKeys), repeated.size() > kListedKeys ? " 等" : ""}));
    }
  }
  if (processing.units.size() > 1) {
    out.notes.push_back(fillTemplate(
        "进入分析的值里还有 {0} 种单位（{1}），合在一起比较是错的；已阻止合并汇总与统计检验，请先加「单位换算」或排除冲突单元格",
        {std::to_string(processing.units.size()), joined(processing.units, processing.units.size())}));
  }

  stats::DatasetSpec& spec = out.data.spec;
  spec.type = design.type;
  spec.unit = processing.displayUnit;
  spec.decimals = design.decimals;
  const auto control = std::find(design.groups.begin(), design.groups.end(), design.control);
  // Counted from 0, and a control that is not among the groups falls back to the first one.
  spec.reference = control == design.groups.end() ? 0 : static_cast<std::size_t>(control - design.groups.begin());
  // Says whether pairs were actually found, not just requested: if no partner matched, both lists
  // are empty and this is false.
  spec.paired = pairing && !entries[0].empty() && entries[0].size() == entries[1].size();
  for (std::size_t g = 0; g < design.groups.size(); ++g) {
    stats::DatasetGroup group;
    group.uid = "g" + std::to_string(g + 1);
    group.name = design.groups[g];
    std::vector<DatasetValue> sources;
    for (Entry& e : entries[g]) {
      group.values.push_back(e.value);
      // Pushed in step with the value, so values[g][i] describes data.groups[g].values[i]. The
      // entries are not read again after this move.
      sources.push_back(std::move(e.source));
    }
    out.data.groups.push_back(std::move(group));
    out.values.push_back(std::move(sources));
  }
  return out;
}

}  // namespace tsy::measured
