// qPCR: the comparative Cq method. Replicate wells are averaged per gene and sample; a sample
// with an undetermined well gets no value rather than a mean of the wells that happened to rise.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "engine/schema/normalize.h"
#include "measured/ingest/cell_reading.h"
#include "measured/ingest/raw_table.h"
#include "measured/ingest/sheet_profile.h"

namespace tsy::measured::raw_table {
namespace {

// In cycles, and compared strictly, so an SD of exactly 0.3 passes. Going over it only adds a
// remark and a note; the value is still computed. The remark and the note spell 0.3 out as text,
// so they have to change together with this constant.
constexpr double kMaxReplicateSd = 0.3;

// The wells of one gene in one sample.
struct Wells {
  // Only wells with a usable Cq are stored here. cells gets its reference in the same step, so
  // entry i of both vectors belongs to the same well. Other wells raise undetermined and leave no
  // cell reference.
  std::vector<double> cq;
  std::vector<std::string> cells;
  std::size_t undetermined = 0;

  // Includes undetermined wells, so 0 means the sample has no row at all for this gene, which is
  // remarked differently from wells that gave no Cq.
  std::size_t count() const { return cq.size() + undetermined; }
  std::optional<double> mean() const {
    if (cq.empty()) return std::nullopt;
    double sum = 0;
    for (double v : cq) sum += v;
    return sum / static_cast<double>(cq.size());
  }
  // Sample standard deviation with n − 1 in the divisor, which is why fewer than two wells answer
  // false. Example: 20.0, 20.3 and 20.7 have mean 20.33 and squared deviations summing to about
  // 0.247; the root of 0.247 / 2 is about 0.35, which is over the limit.
  bool spread() const {
    if (cq.size() < 2) return false;
    const double m = *mean();
    double ss = 0;
    for (double v : cq) ss += (v - m) * (v - m);
    return std::sqrt(ss / static_cast<double>(cq.size() - 1)) > kMaxReplicateSd;
  }
};

struct Sample {
  std::string group;
  std::string name;
  Wells target;
  Wells reference;
  // Empty unless both genes have at least one well and no undetermined one; everything derived
  // later depends on it.
  std::optional<double> dcq;
  std::string remark;
  bool spread = false;
};

// Substring match on the lowered name, so "ACTB-1" and "18S rRNA" both count. The Chinese word
// works because asciiLower leaves non-ASCII bytes alone.
bool isHousekeeping(std::string_view gene) {
  const std::string g = asciiLower(gene);
  for (std::string_view word : {"gapdh", "actb", "actin", "18s", "tubulin", "hprt", "b2m", "内参"}) {
    if (g.find(word) != g.npos) return true;
  }
  return false;
}

nlohmann::json numberOrNull(const std::optional<double>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

std::string joinedCells(const std::vector<std::string>& cells) {
  std::string out;
  for (const std::string& c : cells) out += (out.empty() ? "" : "、") + c;
  return out;
}

}  // namespace

// Works in two passes because the control mean needs every sample's ΔCq first: wells are gathered
// per sample, ΔCq and the control mean are derived, and only then are rows written. The caller
// must pass complete columns and a sheet with at least two distinct genes, since the fallbacks
// below take a first gene and then a different one without checking that they exist.
Conversion convertQpcr(const Sheet& sheet, const QpcrColumns& columns, const DeriveSettings& settings,
                       const std::string& controlGroup) {
  const std::vector<std::string> genes = distinctTexts(sheet, columns.gene, sheet.cells.size());
  const auto present = [&](const std::string& gene) { return std::find(genes.begin(), genes.end(), gene) != genes.end(); };
  // The requested reference wins if the sheet has it; otherwise the first housekeeping gene in
  // order of appearance, and failing that the first gene.
  std::string reference = settings.reference;
  if (!present(reference)) {
    const auto it = std::find_if(genes.begin(), genes.end(), isHousekeeping);
    reference = it != genes.end() ? *it : genes.front();
  }
  std::string target = settings.target;
  // A target equal to the reference would make every ΔCq 0, so it is replaced by the first other
  // gene. This has to run after the reference is settled.
  if (!present(target) || target == reference) {
    target = *std::find_if(genes.begin(), genes.end(), [&](const std::string& g) { return g != reference; });
  }
  // Any quantity other than "dcq" means fold; out.applied reports the choice actually used, not
  // the text that came in.
  const bool fold = settings.quantity != "dcq";

  std::vector<Sample> samples;
  std::unordered_map<std::string, std::size_t> sampleIndex;  // group, NUL, sample
  for (std::size_t r = 1; r < sheet.cells.size(); ++r) {
    const std::string_view name = cellText(sheet, r, columns.sample);
    const std::string_view group = cellText(sheet, r, columns.group);
    const std::string_view gene = cellText(sheet, r, columns.gene);
    if (name.empty() || group.empty() || gene.empty()) continue;
    std::string key(group);
    // The separator keeps pairs apart that would otherwise join to the same text, such as group
    // "a" with sample "bc" and group "ab" with sample "c".
    key.push_back('\0');
    key.append(name);
    // The map stores positions, not pointers, because samples may reallocate as it grows. Samples
    // therefore keep the order in which they first appear in the sheet.
    const auto [at, added] = sampleIndex.try_emplace(std::move(key), samples.size());
    if (added) {
      samples.emplace_back();
      samples.back().group = group;
      samples.back().name = name;
    }
    // Valid for this row only, as the next emplace_back may move the elements. The sample is
    // registered before the gene is tested, so one that has only other genes still gets an output
    // row with a remark.
    Sample* const it = &samples[at->second];
    if (gene != target && gene != reference) continue;
    Wells& wells = gene == target ? it->target : it->reference;
    const CellReading cq = readCell(cellText(sheet, r, columns.cq));
    // Text, blanks and numbers outside the open range 0 to 60 all count as undetermined, and a
    // single such well withholds the sample's ΔCq.
    if (cq.kind == CellKind::number && cq.value > 0 && cq.value < 60) {
      wells.cq.push_back(cq.value);
      wells.cells.push_back(cellRef(columns.cq, r));
    } else {
      ++wells.undetermined;
    }
  }

  std::size_t spreadSamples = 0;
  double controlSum = 0;
  std::size_t controlCount = 0;
  // The first matching reason becomes the remark: missing wells, then undetermined ones, then
  // spread, with the target named before the reference. Only the spread case can still carry a
  // value.
  for (Sample& s : samples) {
    if (s.target.count() == 0) {
      s.remark = fillTemplate("没有 {0} 的孔", {target});
    } else if (s.reference.count() == 0) {
      s.remark = fillTemplate("没有 {0} 的孔", {reference});
    } else if (s.target.undetermined > 0) {
      s.remark = fillTemplate("{0} 有 {1} 个孔未测出 Cq", {target, std::to_string(s.target.undetermined)});
    } else if (s.reference.undetermined > 0) {
      s.remark = fillTemplate("{0} 有 {1} 个孔未测出 Cq", {reference, std::to_string(s.reference.undetermined)});
    } else if (s.target.spread() || s.reference.spread()) {
      s.remark = "复孔标准差超过 0.3";
      ++spreadSamples;
    }
    if (!s.target.cq.empty() && !s.reference.cq.empty() && s.target.undetermined == 0 && s.reference.undetermined == 0) {
      s.dcq = *s.target.mean() - *s.reference.mean();
      if (s.group == controlGroup) {
        // Averages the ΔCq of the control samples, not their wells, so each sample weighs the same
        // however many replicates it has.
        controlSum += *s.dcq;
        ++controlCount;
      }
    }
  }
  const bool hasControl = controlCount > 0;
  // The 0 is only a filler; ΔΔCq is not computed unless hasControl is true.
  const double controlMean = hasControl ? controlSum / static_cast<double>(controlCount) : 0;

  Conversion out;
  out.applied = settings;
  out.applied.reference = reference;
  out.applied.target = target;
  out.applied.quantity = fold ? "fold" : "dcq";
  out.decimals = 4;
  if (!hasControl && fold) out.notes.push_back(fillTemplate("对照组「{0}」没有可用的 ΔCq，算不出相对表达量", {controlGroup}));
  if (spreadSamples > 0) {
    out.notes.push_back(fillTemplate("有 {0} 个样品的复孔标准差超过 0.3，数值照常算出，建议核对原始孔",
                                     {std::to_string(spreadSamples)}));
  }
  out.valueName = target + (fold ? " 相对表达量" : " ΔCq");
  out.summary = fold ? fillTemplate("{0} 的相对表达量按 2^−ΔΔCq 计算（内参 {1}，对照组 {2}）", {target, reference, controlGroup})
                     : fillTemplate("{0} 的 ΔCq（内参 {1}）", {target, reference});

  out.sheet.name = "换算结果";
  out.sheet.cells.push_back({"分组", "样品", fold ? "相对表达量" : "ΔCq"});
  ResultTable& table = out.table;
  table.id = "derivation";
  table.title = "换算过程";
  table.columns = {{"group", "分组", {}, {}},
                   {"sample", "样品", {}, {}},
                   {"targetMean", target + " Cq 均值", {}, 3},
                   {"targetWells", target + " 孔数", {}, {}},
                   {"targetCells", target + " 单元格", {}, {}},
                   {"referenceMean", reference + " Cq 均值", {}, 3},
                   {"referenceWells", reference + " 孔数", {}, {}},
                   {"dcq", "ΔCq", {}, 3},
                   {"ddcq", "ΔΔCq", {}, 3},
                   {"fold", "2^−ΔΔCq", {}, 4},
                   {"remark", "备注", {}, {}}};
  table.note = fillTemplate(
      "ΔCq = {0} 的 Cq 均值 − 内参 {1} 的 Cq 均值；ΔΔCq = ΔCq − 对照组「{2}」的 ΔCq 均值；相对表达量 = 2^−ΔΔCq。"
      "按扩增效率 100 % 计算。有孔未测出 Cq 的样品不给数值。",
      {target, reference, controlGroup});
  for (const Sample& s : samples) {
    std::optional<double> ddcq;
    std::optional<double> relative;
    if (s.dcq && hasControl) {
      ddcq = *s.dcq - controlMean;
      // Computes 2^−ΔΔCq through the natural exponential. With a control mean of 5, a sample at
      // ΔCq 4 has ΔΔCq −1 and a relative expression of 2.
      relative = std::exp(-*ddcq * std::numbers::ln2);
    }
    const std::optional<double> value = fold ? relative : s.dcq;
    out.sheet.cells.push_back({s.group, s.name, value ? derivedCell(*value) : ""});
    // The means and well counts cover the measured wells even where an undetermined one left ΔCq
    // empty, so the table still shows what was read.
    table.rows.push_back({{"group", s.group},
                          {"sample", s.name},
                          {"targetMean", numberOrNull(s.target.mean())},
                          {"targetWells", s.target.cq.size()},
                          {"targetCells", joinedCells(s.target.cells)},
                          {"referenceMean", numberOrNull(s.reference.mean())},
                          {"referenceWells", s.reference.cq.size()},
                          {"dcq", numberOrNull(s.dcq)},
                          {"ddcq", numberOrNull(ddcq)},
                          {"fold", numberOrNull(relative)},
                          {"remark", s.remark}});
  }
  return out;
}

}  // namespace tsy::measured::raw_table
