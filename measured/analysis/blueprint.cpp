// The description is estimated after the steps that keep the variable what it is (conversion,
// exclusion, substitution, summary); transforms and normalisations would describe another one.
#include "measured/analysis/blueprint.h"

#include <algorithm>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/catalogue/catalogue.h"
#include "engine/provenance/digests.h"
#include "engine/random/random_generator.h"
#include "engine/random/seed_code.h"
#include "engine/schema/module_rules.h"
#include "engine/schema/normalize.h"
#include "engine/schema/test_choice.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "modules/stats/generate.h"
#include "modules/stats/value_domain.h"
#include "stats/summary.h"

namespace tsy::measured {
namespace {

using nlohmann::json;

// Used for the metadata lookup, the spec and the random stream alike, so points redrawn from the
// spec come from the same stream that was checked against the upload.
constexpr const char* kModuleId = "stats";
constexpr int kMaxDecimals = 4;
constexpr const char* kNoDistinctSeed =
    "没能生成与上传数据不同的模拟数据：上传的数据里有一组的数值完全相同（没有离散度），照它的描述抽样只会得到同样的数。"
    "请检查这一组，或换一份数据做蓝本";

// One described group.
struct Described {
  // The defaults reach the output only when no group holds a value; describe() overwrites every
  // field.
  std::string name;
  double n = 6;
  double mean = 1;
  double sd = 0.2;
  double cv = 15;
  double dispersion = 1.5;
};

// Turns one group's values into generator settings, adding a note when the count is cut. Mean and
// spread come from all the values even then; only n is limited.
Described describe(const std::string& name, const std::vector<double>& values, const stats::DataKind& kind,
                   double lower, double upper, std::vector<std::string>& notes) {
  Described d;
  d.name = utf16Cut(name, 24);
  if (values.size() > kBlueprintMaxN) {
    notes.push_back(fillTemplate("「{0}」有 {1} 个值，模拟数据每组最多 {2} 个",
                                 {d.name, std::to_string(values.size()), std::to_string(kBlueprintMaxN)}));
  }
  d.n = static_cast<double>(std::clamp<std::size_t>(values.size(), 1, kBlueprintMaxN));
  const stats::GroupSummary s = stats::summarize(values);
  d.mean = statchart::roundDecimals(s.mean, 4);
  // A NaN spread becomes 0, so the later arithmetic and the JSON hold a plain number.
  double sd = std::isnan(s.sd) ? 0 : statchart::roundDecimals(s.sd, 4);
  const double most = statchart::maxSdForMean(kind, d.mean, lower, upper);
  // The cap is rounded down, not to nearest: rounding up could lift the spread just above what the
  // mean allows within the bounds.
  if (sd > most) sd = statchart::floorDecimals(most, 4);
  d.sd = sd;
  // Both ratios use the rounded mean and sd, so they agree with the numbers stored beside them.
  // For mean 10.1333 and sd 0.2582 the cv is 2.5, and the dispersion of about 0.01 is raised to 1.
  // A mean of 0 or below cannot be divided by meaningfully and gets fixed values instead.
  if (d.mean > 0) {
    d.cv = std::min(300.0, statchart::roundDecimals(sd / d.mean * 100, 1));
    d.dispersion = std::clamp(statchart::roundDecimals(sd * sd / d.mean, 2), 1.0, 100.0);
  } else {
    d.cv = 15;
    d.dispersion = 1;
  }
  return d;
}

// Sample covariance over the product of the standard deviations; 0 when either is 0.
double correlation(const std::vector<double>& x, const std::vector<double>& y) {
  // Expects y to be at least as long as x, and matching indices to be partners; pairGroups()
  // delivers the groups that way.
  const double mx = stats::mean(x);
  const double my = stats::mean(y);
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  // Written as a negated comparison so that a NaN sum also ends in 0 instead of spreading into the
  // parameters.
  if (!(sxx > 0) || !(syy > 0)) return 0;
  // The n - 1 of the covariance and of the two deviations cancels out, so the raw sums are enough.
  return sxy / std::sqrt(sxx * syy);
}

// Same count and the same values: by fingerprint from 4 values on, else by the sorted list.
bool sameValues(const std::vector<double>& generated, const std::vector<double>& uploaded) {
  if (generated.size() != uploaded.size()) return false;
  if (generated.size() >= 4) return valueSetFingerprint(generated) == valueSetFingerprint(uploaded);
  // Sorting makes the order of drawing irrelevant. The comma keeps neighbours apart: without it 1,
  // 112 and 11, 12 would both read 1112.
  const auto sortedText = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::string out;
    for (double x : v) out += numberText(x) + ",";
    return out;
  };
  return sortedText(generated) == sortedText(uploaded);
}

}  // namespace

// Runs the kept steps, builds the dataset without pairing to describe each group, and builds it a
// second time with pairing only to get the correlation. Entry i of uploaded belongs to entry i of
// the described groups, which buildBlueprint() relies on when it compares draws.
BlueprintParams blueprintParams(const BlueprintInput& input) {
  BlueprintParams out;
  std::vector<ProcessingStep> kept;
  for (const ProcessingStep& s : input.steps) {
    if (s.kind != "transform" && s.kind != "normalize") kept.push_back(s);
  }
  const Processing processing = process(input.processing, kept);
  if (processing.appliedSteps > 0) {
    out.notes.push_back(fillTemplate("按做完 {0} 步处理（单位换算、排除、代入、汇总）之后的数据估计",
                                     {std::to_string(processing.appliedSteps)}));
  }
  if (kept.size() < input.steps.size()) out.notes.push_back("变换和归一化没有带过去：模拟的是原来那个变量");
  if (processing.units.size() > 1) {
    out.notes.push_back(fillTemplate("数据里有 {0} 种单位没有换算，估出的均值没有意义；请先加「单位换算」",
                                     {std::to_string(processing.units.size())}));
  }

  DatasetDesign unpaired = input.design;
  // With pairing on, values without a partner would be dropped before the groups are described.
  // The notes of this dataset are not passed on; the ones the user sees are written here.
  unpaired.paired = false;
  unpaired.hasIds = false;  // the repeated-id note belongs to the analysis, not here
  const MeasuredDataset all = buildDataset(processing, unpaired);
  // These point into all.data.groups, so that dataset must stay alive and unchanged while they are
  // used.
  std::vector<const stats::DatasetGroup*> groups;
  for (const stats::DatasetGroup& g : all.data.groups) {
    // Groups left without values are skipped, so positions from here on can differ from those in
    // the design.
    if (!g.values.empty()) groups.push_back(&g);
  }
  if (groups.size() > kBlueprintMaxGroups) {
    out.notes.push_back(fillTemplate("上传的数据有 {0} 组，模拟数据最多 16 组，取了前 16 组", {std::to_string(groups.size())}));
    groups.resize(kBlueprintMaxGroups);
  }

  const stats::DataKind* found = stats::findDataKind(input.design.type);
  // An unknown data type is treated as continuous.
  const stats::DataKind& kind = found != nullptr ? *found : *stats::findDataKind("continuous");
  const double lower = input.design.lower;
  const double upper = input.design.upper;
  std::vector<Described> described;
  for (const stats::DatasetGroup* g : groups) {
    described.push_back(describe(g->name, g->values, kind, lower, upper, out.notes));
    out.uploaded.push_back(g->values);
  }
  // A lone group is doubled under another name, with the same numbers. Nothing is added to
  // uploaded for it, as no measured values stand behind it.
  if (described.size() < 2) {
    Described second = described.empty() ? Described{} : described.front();
    second.name = "第二组";
    described.push_back(second);
  }

  bool paired = false;
  double rho = 0;
  // Both design groups must still hold values; then the dataset's groups 0 and 1 are the two
  // described ones.
  if (input.design.paired && groups.size() == 2 && input.design.groups.size() == 2) {
    const MeasuredDataset pairs = buildDataset(processing, input.design);
    const std::vector<double>& x = pairs.data.groups[0].values;
    // Fewer than three complete pairs leave the blueprint unpaired with correlation 0.
    if (pairs.data.spec.paired && x.size() >= 3) {
      paired = true;
      // A negative correlation becomes 0 and one above 0.95 becomes 0.95.
      rho = std::clamp(statchart::roundDecimals(correlation(x, pairs.data.groups[1].values), 2), 0.0, 0.95);
      // A paired design needs equal sizes, so both groups take the smaller count. With 4 and 5
      // values both get 4.
      double smallest = described.front().n;
      for (const Described& d : described) smallest = std::min(smallest, d.n);
      for (Described& d : described) d.n = smallest;
    }
  }

  // Counted from 1 among the described groups, and left at 1 when the control was empty or fell
  // beyond the group limit.
  std::size_t reference = 1;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i]->name == input.design.control) reference = i + 1;
  }
  const int dataDecimals = displayDecimals(input.ingestDecimals, processing.rescaled);
  json list = json::array();
  for (const Described& d : described) {
    list.push_back({{"name", d.name}, {"n", d.n}, {"mean", d.mean}, {"sd", d.sd}, {"cv", d.cv}, {"dispersion", d.dispersion}});
  }
  out.params = {{"dataType", std::string(kind.id)},
                {"varName", !input.design.variableName.empty() ? input.design.variableName : input.design.valueName},
                {"unit", utf16Cut(processing.displayUnit, 16)},
                {"decimals", kind.integer ? 0 : std::min(kMaxDecimals, dataDecimals)},
                {"lower", lower},
                {"upper", upper},
                {"mode", "sample"},
                {"reference", reference},
                {"paired", paired},
                {"correlation", rho},
                {"groups", std::move(list)}};
  return out;
}

// Tries the candidates in order and returns the spec for the first seed whose draw differs from
// the upload in every compared group. The description is computed once, since only the draw
// depends on the seed.
BlueprintResult buildBlueprint(const BlueprintInput& input) {
  BlueprintParams description = blueprintParams(input);
  const ModuleMeta& meta = *findModuleMeta(kModuleId);
  const json style = {{"chart", description.params["paired"] == true ? "paired" : "bar"}};
  bool anySeed = false;
  for (const std::string& candidate : input.seedCodes) {
    const std::optional<std::string> seed = normalizeSeedCode(candidate);
    if (!seed) continue;
    anySeed = true;
    // The normalised parameters, not the raw description, are drawn from and stored, so the check
    // covers the very values the spec will produce.
    SpecValues values =
        normalizeSpecValues(meta.paramSchema, meta.styleSchema, meta.rules, *seed, description.params, style, nullptr);
    const auto data = statchart::generate(values.params, RandomStream(*seed, kModuleId, meta.algoVersion));
    bool reproduces = false;
    // Stops at the shorter list, because a padded second group has no uploaded counterpart. One
    // matching group is enough to reject the seed.
    for (std::size_t g = 0; g < data->groups.size() && g < description.uploaded.size() && !reproduces; ++g) {
      const std::vector<double>& drawn = data->groups[g].values;
      // A single drawn value that equals the uploaded one is not counted as a reproduction.
      reproduces = drawn.size() >= 2 && sameValues(drawn, description.uploaded[g]);
    }
    if (reproduces) continue;

    BlueprintResult result;
    result.spec = {{"moduleId", kModuleId},
                   {"seedCode", *seed},
                   {"params", values.params},
                   {"style", values.style},
                   {"purpose", "pipeline"},
                   {"tag", {{"style", "corner"}, {"corner", "tr"}, {"tone", "dark"}}},
                   {"baseline", {{"seedCode", *seed}, {"params", values.params}}},
                   {"history", json::array({{{"at", input.at},
                                             {"key", "blueprint"},
                                             {"text", fillTemplate("按上传文件「{0}」的分组、样本数、均值和离散度建立；数据点由种子 {1} 重新抽样",
                                                                   {input.sourceName, *seed})}}})},
                   {"blueprint", {{"name", input.sourceName}, {"sha256", input.sourceSha256}}}};
    result.notes = std::move(description.notes);
    result.notes.insert(result.notes.end(), values.notes.begin(), values.notes.end());
    return result;
  }
  // Separates two causes: no candidate could be read as a seed code, or readable ones were tried
  // and each reproduced a group.
  if (!anySeed) throw Failure("种子短码格式不对，应类似 QP-2026-7F3A");
  throw Failure(kNoDistinctSeed);
}

}  // namespace tsy::measured
