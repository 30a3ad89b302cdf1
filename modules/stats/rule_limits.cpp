// The limits hook: hints for the parameter and style forms (hidden fields, disabled fields with
// their reasons, unavailable options, narrower ranges and notes), from the current spec alone.
#include <algorithm>
#include <cmath>

#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "modules/stats/param_access.h"
#include "modules/stats/rules.h"
#include "modules/stats/value_domain.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

// Builds one JSON object keyed by field path, in three passes over a spec: design fields, each
// group's fields under "groups.<i>.", then fields under "style.". The passes share one Hints
// collector, where a later reason or value for the same path and key replaces the earlier one,
// while notes add up. The spec itself is only read. Ranges come from helpers that the normalize
// hook also clamps with, so changing such a helper moves the offered range and the enforced one
// together.
constexpr const char* kGroupLocked = "该组已锁定";

// Adds hints to the entry of one field path.
class Hints {
 public:
  void hide(const std::string& path) { out_[path]["hidden"] = true; }
  void disable(const std::string& path, const std::string& reason) { out_[path]["disabled"] = reason; }
  void option(const std::string& path, const std::string& value, const std::string& reason) {
    out_[path]["options"][value] = reason;
  }
  void set(const std::string& path, const char* key, const json& value) { out_[path][key] = value; }
  void note(const std::string& path, const std::string& text) {
    // Indexing creates a null entry for a new path; contains() is false on null, so the first note
    // is stored as it is and later ones are appended after "；".
    json& entry = out_[path];
    entry["note"] = entry.contains("note") ? entry["note"].get<std::string>() + "；" + text : text;
  }
  json take() { return std::move(out_); }

 private:
  json out_ = json::object();
};

// 1, 2, 4, 8, 16, 40, 100, 250, ...: doubling below 10, then times 2.5; the first that covers
// three times the largest absolute mean.
double meanSliderReach(const json& groups) {
  double largest = 0;
  for (const json& g : groups) largest = std::max(largest, std::fabs(numberAt(g, "mean")));
  // Means 5 and -12 give a need of 36, so the reach runs 1, 2, 4, 8, 16, 40 and stops at 40. With
  // no groups, or all means zero, the need stays at 1 and so does the reach.
  const double need = std::max(1.0, 3 * largest);
  double reach = 1;
  while (reach < need && std::isfinite(reach)) reach = reach < 10 ? reach * 2 : reach * 2.5;
  return reach;
}

std::string shortNumber(double x) { return numberText(roundDecimals(x, 2)); }

void designHints(Hints& h, const json& params) {
  const stats::DataKind& kind = kindOf(params);
  const std::string label(kind.label);
  const bool composition = kind.id == "composition";
  const json& groups = listAt(params, "groups");

  if (!kind.bounded) {
    h.hide("lower");
    h.hide("upper");
  }
  if (kind.id != "continuous" && kind.id != "positive") h.hide("distShape");
  // Outside sample mode normalize resets distShape to auto, so a shape chosen here would not last.
  if (textAt(params, "mode") == "exact") h.disable("distShape", "精确模式下按基础分布匹配设定均值与标准差");
  if (kind.integer) h.disable("decimals", fillTemplate("{0}只取整数", {label}));
  if (composition) {
    for (const char* key : {"paired", "correlation", "mode", "linked"}) h.hide(key);
  } else {
    for (const char* key : {"componentCount", "partNames", "partLocks", "sigma"}) h.hide(key);
  }
  // The hint matches normalize, which puts kinds without exact support back to sample mode.
  if (!kind.exact) h.option("mode", "exact", fillTemplate("{0}取离散值，样本均值和标准差凑不成任意设定值", {label}));
  if (groups.size() != 2) h.disable("paired", "配对设计需要正好 2 组；三组以上的重复测量在后续版本提供");
  if (!flagAt(params, "paired")) h.hide("correlation");
  if (kind.bounded) h.hide("linked");
  h.set("reference", "max", groups.size());
  if (!groups.empty()) {
    // The reference counts from 1, hence the minus one on indexing. The clamp needs at least one
    // group, since its upper limit would otherwise fall below 1.
    const double r = std::clamp(roundHalfUp(numberAt(params, "reference", 1)), 1.0, static_cast<double>(groups.size()));
    if (flagAt(groups[static_cast<std::size_t>(r) - 1], "locked")) h.disable("reference", "对照组已锁定，不能改对照");
  }
  if (composition) {
    const json& locks = listAt(params, "partLocks");
    const auto lockCount = std::count(locks.begin(), locks.end(), json("lock"));
    // Counts the free parts: with three parts and two locks, one is free and must take whatever
    // the locked ones leave of 100. At least one lock is required, so a list without locks gets no
    // note.
    if (lockCount >= 1 && static_cast<std::ptrdiff_t>(locks.size()) - lockCount <= 1) {
      h.note("partLocks", "只剩不到两个没锁的成分，各成分的份额已经定死");
    }
  }
  // A locked group's values would move with any design key, so all of them wait for the unlock.
  for (const json& g : groups) {
    if (!flagAt(g, "locked")) continue;
    const std::string reason = fillTemplate("「{0}」已锁定，改这一项会改到它的数值", {textAt(g, "name")});
    // Runs last so that this reason replaces one set above for the same key. The first locked
    // group is enough, because every design key is then already disabled.
    for (const char* key : kDesignKeys) h.disable(key, reason);
    break;
  }
}

void groupHints(Hints& h, const json& params) {
  const stats::DataKind& kind = kindOf(params);
  const bool composition = kind.id == "composition";
  const int decimals = decimalsOf(params);
  const double lower = numberAt(params, "lower");
  const double upper = numberAt(params, "upper", 100);
  const json& groups = listAt(params, "groups");
  // One reach for all groups keeps their sliders on the same scale.
  const double reach = meanSliderReach(groups);
  const bool paired = flagAt(params, "paired") && groups.size() == 2;
  const bool pairUnlocked = paired && !flagAt(groups[0], "locked") && !flagAt(groups[1], "locked");
  const ValueDomain domain = valueDomain(kind, decimals, lower, upper);

  for (std::size_t i = 0; i < groups.size(); ++i) {
    const json& g = groups[i];
    const std::string at = "groups." + std::to_string(i) + ".";
    const bool locked = flagAt(g, "locked");
    const bool allPinned = everyPointPinned(g);
    for (const char* key : {"uid", "lockedSeed", "lockedRho", "pins"}) h.hide(at + key);
    // Leaves just the spread field that the kind uses; compositional data shows none of the three.
    for (const char* key : {"sd", "cv", "dispersion"}) {
      if (composition || kind.spread != key) h.hide(at + key);
    }
    if (composition) {
      for (const char* key : {"mean", "lockMean", "lockSpread"}) h.hide(at + key);
    } else {
      h.hide(at + "parts");
    }

    if (!composition) {
      const std::string mean = at + "mean";
      // Continuous means may be negative, so the slider is symmetric. Bounded kinds use both ends
      // of their domain, and the rest start at the domain's low end and run to the shared reach.
      if (kind.id == "continuous") {
        h.set(mean, "sliderMin", -reach);
        h.set(mean, "sliderMax", reach);
      } else if (kind.bounded) {
        h.set(mean, "sliderMin", domain.lo);
        h.set(mean, "sliderMax", domain.hi);
      } else {
        h.set(mean, "sliderMin", domain.lo);
        h.set(mean, "sliderMax", reach);
      }
      const double sd = numberAt(g, "sd");
      // A bounded kind with a fixed sd allows only some means. repairGroup clamps to the same
      // interval, so a mean outside it would be pulled back.
      if (kind.bounded && flagAt(g, "lockSpread")) {
        const MeanInterval allowed = meanIntervalForSd(kind, sd, lower, upper);
        h.set(mean, "min", allowed.lo);
        h.set(mean, "max", allowed.hi);
        h.note(mean, fillTemplate("离散度已锁定为 {0}，均值只能在 {1}–{2} 之间",
                                  {numberText(sd), shortNumber(allowed.lo), shortNumber(allowed.hi)}));
      }
      // The branches go from the strongest reason to the weakest: a locked group reports its group
      // lock even if its mean is also locked or all its points are pinned.
      if (locked) {
        h.disable(mean, kGroupLocked);
      } else if (flagAt(g, "lockMean")) {
        h.disable(mean, "均值已锁定");
      } else if (allPinned) {
        h.disable(mean, "这一组的数据点都已固定，改均值不会有变化");
      }

      const std::string spread = at + std::string(kind.spread);
      if (kind.bounded) {
        const double m = numberAt(g, "mean");
        // Rounds down, not to nearest, so that the offered maximum does not exceed the real one:
        // 2.887 becomes 2.88, where 2.89 would be too large.
        const double largest = floorDecimals(maxSdForMean(kind, m, lower, upper), 2);
        h.set(spread, "max", largest);
        h.note(spread, fillTemplate("均值为 {0} 时，标准差最大只能到 {1}", {numberText(m), numberText(largest)}));
      } else if (kind.spread == "sd") {
        h.set(spread, "sliderMax", reach);
      }
      if (kind.spread == "cv" && numberAt(g, "cv") > 60) h.note(spread, "变异系数超过 60%，高于多数实验的重复间差异");
      if (kind.spread == "dispersion") h.note(spread, "方差与均值之比。1 是纯计数误差（泊松），越大越离散");
      if (locked) {
        h.disable(spread, kGroupLocked);
      } else if (flagAt(g, "lockSpread")) {
        h.disable(spread, "离散度已锁定");
      } else if (allPinned) {
        h.disable(spread, "这一组的数据点都已固定");
      }
    }

    const std::string n = at + "n";
    // Pin indices count from 0 and -1 means no pin. A highest pin at index 4 gives a minimum of 5
    // and is named as point 5, the same lower limit that repairGroup enforces.
    const int pin = highestPin(g);
    if (pin >= 0) {
      h.set(n, "min", pin + 1);
      h.note(n, fillTemplate("第 {0} 个点已固定，样本数不能比它少", {std::to_string(pin + 1)}));
    }
    if (numberAt(g, "n", 6) < 3) h.note(n, "不足 3 个重复，多数检验没有把握");
    if (pairUnlocked && i == 1) h.note(n, "配对设计，两组样本数相同");
    if (locked) {
      for (const char* key : {"n", "lockMean", "lockSpread", "parts"}) h.disable(at + key, kGroupLocked);
    }
  }
}

void styleHints(Hints& h, const json& params, const json& style) {
  const stats::DataKind& kind = kindOf(params);
  const std::string label(kind.label);
  const bool composition = kind.id == "composition";
  const json& groups = listAt(params, "groups");
  const bool paired = flagAt(params, "paired");

  const json unavailable = chartAvailability(params, style);
  for (auto it = unavailable.begin(); it != unavailable.end(); ++it) h.option("style.chart", it.key(), it.value());
  if (composition) h.disable("style.chart", "组成型数据各成分之和为 100，固定用堆叠柱表示");

  // An empty reason means the test suits the data, so only the unsuitable ones get an entry.
  for (const stats::TestOption& t : stats::allTestOptions()) {
    const std::string reason = stats::unsuitableReason(t.id, kind.id, groups.size(), paired);
    if (!reason.empty()) h.option("style.test", std::string(t.id), reason);
  }
  if (composition) {
    for (const char* key : {"errorBar", "showPoints", "testStrategy", "comparisons", "adjustMethod", "pLabel", "log"}) {
      h.hide(std::string("style.") + key);
    }
  }
  const std::string chart = textAt(style, "chart", "bar");
  if (chart == "box" || chart == "violin" || chart == "raincloud") h.hide("style.errorBar");
  // Two groups allow a single comparison, so there is nothing to select or to adjust for.
  if (groups.size() == 2) {
    h.hide("style.comparisons");
    h.hide("style.adjustMethod");
  }
  if (textAt(style, "comparisons") == "none") h.hide("style.adjustMethod");
  if (kind.id != "positive") h.disable("style.log", "对数轴只用于恒为正的连续量");
  if (!kind.ratio) {
    h.disable("style.normalize", fillTemplate("{0}不是比例尺度，「相对对照」没有意义", {label}));
  } else if (!groups.empty()) {
    const double r = std::clamp(roundHalfUp(numberAt(params, "reference", 1)), 1.0, static_cast<double>(groups.size()));
    // Normalizing divides by the control mean. The negated test refuses zero and negative means,
    // and NaN as well.
    if (!(numberAt(groups[static_cast<std::size_t>(r) - 1], "mean") > 0)) {
      h.disable("style.normalize", "对照组均值为 0，无法归一化");
    }
  }
  if (flagAt(style, "yAuto")) {
    h.hide("style.yMin");
    h.hide("style.yMax");
  }
}

}  // namespace

json ruleLimits(const SpecState& state) {
  Hints h;
  designHints(h, state.params);
  groupHints(h, state.params);
  styleHints(h, state.params, state.style);
  return h.take();
}

}  // namespace tsy::statchart
