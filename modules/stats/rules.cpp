// The normalize hook: every change of parameters or style passes here, in a fixed order of
// repairs (bounds, identities, design changes against locks and pins, shape, reference and
// pairing, locks, the linked control, pair sizes, per-group repairs, the lock audit, style).
#include "modules/stats/rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "modules/stats/param_access.h"
#include "modules/stats/value_domain.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

// Turns a proposed spec and the previous one into a spec that keeps the module's rules, with notes
// on what was refused. normalize works on copies of the parameters and style, and each repair
// reads what earlier ones settled: kind and bounds, then pairing, then group values, then style.
// Groups are matched between the specs by uid, not by position, so uids are assigned before groups
// are compared. Locked values are first restored from the previous spec and finally audited; if
// one still moved, the whole change is dropped. The pin and chart helpers at the end also serve
// the limits hook, which keeps hints and repairs in step.
constexpr const char* kComposedAsStack = "组成型数据各成分之和为 100，用堆叠柱表示";

std::vector<bool> partLocksOf(const json& params) {
  std::vector<bool> locks;
  for (const json& token : listAt(params, "partLocks")) locks.push_back(token.is_string() && token == "lock");
  return locks;
}

std::vector<double> numbersOf(const json& list) {
  std::vector<double> out;
  if (!list.is_array()) return out;
  // A non-numeric entry becomes 0 and is not skipped, so the later numbers keep their positions
  // and still line up with the part locks.
  for (const json& v : list) out.push_back(v.is_number() ? v.get<double>() : 0.0);
  return out;
}

std::string uidText(int k) { return "g" + std::to_string(k); }

// Gives every group a distinct uid: missing or repeated ones get the smallest free g<k>.
void assignUids(json& groups) {
  // `taken` holds every uid from the start, so a generated one cannot clash with a later group;
  // `seen` holds those already passed, so the first holder keeps its uid. The uids g2, g2 and
  // empty become g2, g1 and g3.
  std::set<std::string> taken;
  for (const json& g : groups) taken.insert(textAt(g, "uid"));
  std::set<std::string> seen;
  for (json& g : groups) {
    std::string uid = textAt(g, "uid");
    if (uid.empty() || seen.count(uid) != 0) {
      int k = 1;
      while (taken.count(uidText(k)) != 0) ++k;
      uid = uidText(k);
      taken.insert(uid);
      g["uid"] = uid;
    }
    seen.insert(uid);
  }
}

// Pins that would not survive these parameters: every pin of compositional data, otherwise
// values that fail validation or cannot be written at the decimals.
int lostPins(const json& params) {
  const stats::DataKind& kind = kindOf(params);
  const int decimals = decimalsOf(params);
  const double lower = numberAt(params, "lower");
  const double upper = numberAt(params, "upper");
  int lost = 0;
  for (const json& g : listAt(params, "groups")) {
    for (const json& pin : listAt(g, "pins")) {
      const double v = numberAt(pin, "v");
      // The comparison is exact on purpose: a pin of 2.35 counts as lost at one decimal, whichever
      // way it would round.
      if (kind.id == "composition" || !validationSentence(v, kind, decimals, lower, upper).empty() ||
          roundDecimals(v, decimals) != v) {
        ++lost;
      }
    }
  }
  return lost;
}

// Pins with whole indices in 0 … 9999, non-manual ones locked, values at the decimals, one per
// index (the last wins), in index order.
json cleanPins(const json& pins, int decimals) {
  std::map<int, json> byIndex;
  for (const json& pin : pins.is_array() ? pins : json::array()) {
    const double i = roundHalfUp(numberAt(pin, "i", -1));
    // The range is checked before the cast to int. The negated form also drops NaN, and a pin
    // without an index reads as -1 and is dropped too.
    if (!(i >= 0 && i <= 9999)) continue;
    json clean = pin;
    clean["i"] = static_cast<int>(i);
    clean["v"] = roundDecimals(numberAt(pin, "v"), decimals);
    const bool manual = flagAt(pin, "manual");
    clean["manual"] = manual;
    clean["locked"] = !manual || flagAt(pin, "locked");
    // Keeps a numeric `was` that is already there; otherwise the pin's rounded value stands in, so
    // later readers find a number.
    if (!clean.contains("was") || !clean["was"].is_number()) clean["was"] = clean["v"];
    byIndex[static_cast<int>(i)] = std::move(clean);
  }
  json out = json::array();
  for (auto& [index, pin] : byIndex) out.push_back(std::move(pin));
  return out;
}

// The spread key a lock on the spread protects: the kind's own, sd for compositional data.
std::string lockedSpreadKey(const stats::DataKind& kind) {
  return kind.id == "composition" ? "sd" : std::string(kind.spread);
}

// Returns a pointer into `previous`, valid only while that object lives. Null stands for a missing
// or malformed part, which callers treat as having nothing to compare with.
const json* previousPart(const json* previous, const char* key) {
  if (previous == nullptr || !previous->is_object()) return nullptr;
  const auto it = previous->find(key);
  return it != previous->end() && it->is_object() ? &*it : nullptr;
}

// Turns the reference, which counts from 1, into an index clamped to the groups: 5 with three
// groups gives 2. Without groups it still returns 0, so callers must check for an empty list
// before indexing.
std::size_t referenceIndex(const json& params) {
  const std::size_t count = listAt(params, "groups").size();
  const double r = roundHalfUp(numberAt(params, "reference", 1));
  return static_cast<std::size_t>(std::clamp(r, 1.0, static_cast<double>(std::max<std::size_t>(count, 1)))) - 1;
}

// Has no fields; its methods work from their arguments alone, which is what lets statsRules hand
// out one shared constant instance.
class StatsRules final : public ModuleRules {
 public:
  RulesOutcome normalize(const SpecState& state, const json* previous) const override;
  json limits(const SpecState& state) const override { return ruleLimits(state); }
  EditOutcome applyEdit(const json& params, const json& edit) const override { return ruleApplyEdit(params, edit); }
  std::vector<ChangeRecord> describeChange(const json& before, const json& after) const override {
    return ruleDescribeChange(before, after);
  }
  json rebase(const json& params) const override { return ruleRebase(params); }
  json randomize(const json& params, const std::function<double()>& uniform) const override {
    return ruleRandomize(params, uniform);
  }
};

void repairBounds(json& p, const json* prev, std::vector<std::string>& notes) {
  const stats::DataKind& kind = kindOf(p);
  if (kind.integer) p["decimals"] = 0;
  // Rounding comes before the order check because it can make the bounds meet: 0.6 and 1.4 both
  // become 1, which the check below then catches.
  if (kind.id == "score") {
    p["lower"] = roundHalfUp(numberAt(p, "lower"));
    p["upper"] = roundHalfUp(numberAt(p, "upper", 100));
  }
  if (numberAt(p, "lower") < numberAt(p, "upper", 100)) return;
  // Goes back to the previous pair if that was in order. Both bounds return together, since mixing
  // one old and one new bound could again be out of order.
  if (prev != nullptr && numberAt(*prev, "lower") < numberAt(*prev, "upper", 100)) {
    p["lower"] = numberAt(*prev, "lower");
    p["upper"] = numberAt(*prev, "upper", 100);
    notes.push_back("下限必须小于上限，区间没有改");
    return;
  }
  // Without a usable previous pair the interval is rebuilt from the lower bound: 20 and 5 become
  // 20 and 21. The cap at 9999 keeps the new upper bound at 10000 or less.
  const double lower = std::min(numberAt(p, "lower"), 9999.0);
  p["lower"] = lower;
  p["upper"] = lower + 1;
}

// A change of design keys that would move a locked group's values or drop pins is undone.
void guardDesignChange(json& p, const json& prev, std::vector<std::string>& notes) {
  // A missing key reads as null, so adding or removing a design key counts as a change too.
  const bool changed = std::any_of(std::begin(kDesignKeys), std::end(kDesignKeys),
                                   [&](const char* key) { return p.value(key, json()) != prev.value(key, json()); });
  if (!changed) return;
  std::string refusal;
  for (const json& g : listAt(p, "groups")) {
    const json* before = findByUid(listAt(prev, "groups"), textAt(g, "uid"));
    // Only a group locked before and after blocks the change; one that is being locked or unlocked
    // in this same change does not.
    if (flagAt(g, "locked") && before != nullptr && flagAt(*before, "locked")) {
      refusal = fillTemplate(
          "「{0}」已锁定，变量的类型、区间、小数位、模式和配对设置都会改到它的数值，所以没有改。先解除锁定再改",
          {textAt(g, "name")});
      break;
    }
  }
  if (refusal.empty()) {
    // Pins are tested against the new parameters, and only if no lock has already refused the
    // change.
    const int lost = lostPins(p);
    if (lost > 0) {
      refusal = fillTemplate("有 {0} 个固定的值在新的类型、区间或小数位下保不住，所以没有改。先解除这些值的固定再改",
                             {std::to_string(lost)});
    }
  }
  if (refusal.empty()) return;
  // The design keys go back as a set, even if just one of them changed, so that no mix of old and
  // new design is left.
  for (const char* key : kDesignKeys) {
    if (prev.contains(key)) p[key] = prev[key];
  }
  // Part names, part locks and each group's parts return with the design keys; otherwise the old
  // design would be left with lists made for the refused one. Other edits in the same change, such
  // as a group's name, are kept.
  for (const char* key : {"partNames", "partLocks"}) {
    if (prev.contains(key)) p[key] = prev[key];
  }
  for (json& g : p["groups"]) {
    const json* before = findByUid(listAt(prev, "groups"), textAt(g, "uid"));
    if (before != nullptr && before->contains("parts")) g["parts"] = (*before)["parts"];
  }
  notes.push_back(std::move(refusal));
}

void restoreLocks(json& p, const json* prev, const std::string& seedCode) {
  const bool pairedTwo = flagAt(p, "paired") && listAt(p, "groups").size() == 2;
  // The correlation matters only for a paired design of two groups; otherwise 0 is recorded.
  const double rho = pairedTwo ? numberAt(p, "correlation") : 0;
  for (json& g : p["groups"]) {
    const json* before = prev != nullptr ? findByUid(listAt(*prev, "groups"), textAt(g, "uid")) : nullptr;
    // The lock must be set in both specs. A group locked just now keeps the values that arrive
    // with the lock, since there is no earlier locked state to protect.
    if (flagAt(g, "locked") && before != nullptr && flagAt(*before, "locked")) {
      for (const char* key : {"n", "mean", "sd", "cv", "dispersion", "parts", "pins"}) {
        if (before->contains(key)) g[key] = (*before)[key];
      }
    } else if (before != nullptr) {
      if (flagAt(g, "lockMean") && flagAt(*before, "lockMean") && before->contains("mean")) g["mean"] = (*before)["mean"];
      if (flagAt(g, "lockSpread") && flagAt(*before, "lockSpread")) {
        for (const char* key : {"sd", "cv", "dispersion"}) {
          if (before->contains(key)) g[key] = (*before)[key];
        }
      }
    }
    // The seed and correlation are recorded when a group is first locked and left alone while it
    // stays locked, so a later seed does not replace them. Unlocking clears both, and the next
    // lock records the values of that moment.
    if (flagAt(g, "locked")) {
      if (textAt(g, "lockedSeed").empty()) {
        g["lockedSeed"] = seedCode;
        g["lockedRho"] = rho;
      }
    } else {
      g["lockedSeed"] = "";
      g["lockedRho"] = 0;
    }
  }
}

// With `linked`, unlocked groups whose mean the user left alone follow a new control mean.
void followControl(json& p, const json& prev) {
  const stats::DataKind& kind = kindOf(p);
  if (!flagAt(p, "linked") || kind.id == "composition" || kind.bounded) return;
  json& groups = p["groups"];
  const json& prevGroups = listAt(prev, "groups");
  if (groups.empty() || prevGroups.empty()) return;
  const std::size_t ref = referenceIndex(p);
  const json& control = groups[ref];
  const json& prevControl = prevGroups[referenceIndex(prev)];
  // Goes on only if the same group is the control in both specs. After a switch of control, the
  // difference between the two means is not an edit to follow.
  if (textAt(control, "uid").empty() || textAt(control, "uid") != textAt(prevControl, "uid")) return;
  const double newMean = numberAt(control, "mean");
  const double oldMean = numberAt(prevControl, "mean");
  if (newMean == oldMean) return;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    json& g = groups[i];
    const json* before = findByUid(prevGroups, textAt(g, "uid"));
    if (i == ref || before == nullptr || flagAt(g, "locked") || flagAt(g, "lockMean")) continue;
    // A mean that differs from the previous spec was changed in the same step and wins over the
    // link.
    if (numberAt(g, "mean") != numberAt(*before, "mean")) continue;
    // Ratio kinds keep the proportion and the others keep the distance. When the control goes from
    // 2 to 3, a group at 4 moves to 6 by ratio and to 5 by distance. An old control mean of 0 or
    // less has no usable ratio, so the group stays put.
    if (kind.ratio) {
      if (oldMean > 0) g["mean"] = roundDecimals(numberAt(*before, "mean") * (newMean / oldMean), 4);
    } else {
      g["mean"] = roundDecimals(numberAt(*before, "mean") + (newMean - oldMean), 4);
    }
  }
}

void equalisePairSizes(json& p, const json* prev, std::vector<std::string>& notes) {
  if (!flagAt(p, "paired") || listAt(p, "groups").size() != 2) return;
  json& a = p["groups"][0];
  json& b = p["groups"][1];
  const bool lockedA = flagAt(a, "locked");
  const bool lockedB = flagAt(b, "locked");
  const double nA = roundHalfUp(numberAt(a, "n", 6));
  const double nB = roundHalfUp(numberAt(b, "n", 6));
  // With both groups locked neither size may change, so pairing gives way when the sizes differ.
  if (lockedA && lockedB) {
    if (nA != nB) {
      p["paired"] = false;
      notes.push_back("两组都已锁定且样本数不同，不能设为配对");
    }
    return;
  }
  auto nChanged = [&](const json& g) {
    const json* before = prev != nullptr ? findByUid(listAt(*prev, "groups"), textAt(g, "uid")) : nullptr;
    return before != nullptr && numberAt(*before, "n") != numberAt(g, "n");
  };
  // A locked group dictates the size. If neither is locked, the second leads only when it alone
  // was changed: from 6 and 6, setting the second to 8 gives 8 and 8. If both changed, the first
  // leads.
  const bool useSecond = (lockedB && !lockedA) || (!lockedA && nChanged(b) && !nChanged(a));
  double n = useSecond ? nB : nA;
  // The shared size must cover the pins of both groups; a pin at index 9 needs at least 10 points.
  // This is skipped when one group is locked, because its size is fixed.
  if (!lockedA && !lockedB) n = std::max({n, highestPin(a) + 1.0, highestPin(b) + 1.0});
  a["n"] = n;
  b["n"] = n;
}

void repairGroup(json& g, const json* before, const json& p) {
  const stats::DataKind& kind = kindOf(p);
  const int decimals = decimalsOf(p);
  const double lower = numberAt(p, "lower");
  const double upper = numberAt(p, "upper", 100);
  // Pins are cleaned first because the smallest allowed n depends on the highest one that remains.
  g["pins"] = cleanPins(listAt(g, "pins"), decimals);
  const double n = roundHalfUp(numberAt(g, "n", 6));
  // The highest pin index is 9999, so the lower limit is at most 10000 and never passes the upper
  // one. A size that is not finite falls back to 6.
  g["n"] = std::clamp(std::isfinite(n) ? n : 6.0, std::max(1.0, highestPin(g) + 1.0), 10000.0);
  if (kind.id == "composition") {
    // Compositional groups carry their values in parts, so mean and spread are left untouched. The
    // previous parts are passed along with the locks only if the group existed before.
    std::vector<double> previousParts;
    if (before != nullptr) previousParts = numbersOf(before->value("parts", json()));
    g["parts"] = closeParts(numbersOf(listAt(g, "parts")), before != nullptr ? &previousParts : nullptr, partLocksOf(p));
    return;
  }
  double mean = numberAt(g, "mean", 1);
  double sd = std::max(0.0, numberAt(g, "sd", 0.15));
  if (kind.id == "positive") mean = std::max(mean, displayStep(kind, decimals));
  if (kind.id == "count") mean = std::max(mean, 0.0);
  if (kind.bounded) {
    mean = std::clamp(mean, lower, upper);
    // With the spread locked, the mean gives way and moves into the interval that this sd allows;
    // otherwise the cap below would cut the locked sd.
    if (flagAt(g, "lockSpread")) {
      const MeanInterval allowed = meanIntervalForSd(kind, sd, lower, upper);
      mean = std::clamp(mean, allowed.lo, allowed.hi);
    }
    const double maxSd = maxSdForMean(kind, mean, lower, upper);
    // The small tolerance leaves an sd alone that passes the limit only by rounding error. A real
    // excess is cut to four decimals, rounded down so that it stays within the limit.
    if (sd > maxSd + 1e-6) sd = floorDecimals(maxSd, 4);
  }
  g["mean"] = mean;
  g["sd"] = sd;
  g["cv"] = std::clamp(numberAt(g, "cv", 15), 0.0, 300.0);
  g["dispersion"] = std::max(1.0, numberAt(g, "dispersion", 1.5));
}

// The name of the first group whose locked values this change would move, and what moved.
bool auditLocks(const json& p, const json& prev, std::string& name, std::string& what) {
  // Only the kind's own spread is compared for a spread lock; the other two may change without
  // tripping it.
  const std::string spreadKey = lockedSpreadKey(kindOf(p));
  for (const json& g : listAt(p, "groups")) {
    const json* before = findByUid(listAt(prev, "groups"), textAt(g, "uid"));
    if (before == nullptr) continue;
    auto moved = [&](const char* key) { return g.value(key, json()) != before->value(key, json()); };
    // The whole-group lock is checked first, then mean, then spread, so the message names the
    // widest lock that was hit. `what` must arrive empty, as it also serves as the found flag.
    if (flagAt(g, "locked") && flagAt(*before, "locked")) {
      for (const char* key : {"n", "mean", "sd", "cv", "dispersion", "parts", "pins"}) {
        if (moved(key)) what = "整组";
      }
    }
    if (what.empty() && flagAt(g, "lockMean") && flagAt(*before, "lockMean") && moved("mean")) what = "均值";
    if (what.empty() && flagAt(g, "lockSpread") && flagAt(*before, "lockSpread") && moved(spreadKey.c_str())) {
      what = "离散度";
    }
    if (!what.empty()) {
      name = textAt(g, "name");
      return true;
    }
  }
  return false;
}

void repairStyle(json& s, const json& p, const json* prevStyle, std::vector<std::string>& notes) {
  const stats::DataKind& kind = kindOf(p);
  const std::size_t groupCount = listAt(p, "groups").size();
  const bool paired = flagAt(p, "paired");
  // Must come before the availability check: a leftover log axis would make bar unavailable and
  // force a needless switch.
  if (kind.id != "positive") s["log"] = false;

  const json unavailable = chartAvailability(p, s);
  const std::string chart = textAt(s, "chart", "bar");
  const bool composition = kind.id == "composition";
  // The second condition catches charts that have no entry in the availability list for
  // compositional data; any chart but stack is replaced there.
  if (unavailable.contains(chart) || (composition && chart != "stack")) {
    std::string fallback = "bar";
    if (composition) {
      fallback = "stack";
    } else if (paired && !unavailable.contains("paired")) {
      fallback = "paired";
    } else if (flagAt(s, "log")) {
      // On a log axis bar itself is unavailable, so the fallback has to be dots.
      fallback = "dots";
    }
    // The note appears only if the chart was already in use and another change made it unsuitable.
    // A chart that was picked in this same change is replaced without a note.
    if (prevStyle != nullptr && textAt(*prevStyle, "chart") == chart) {
      const std::string reason = unavailable.contains(chart) ? unavailable[chart].get<std::string>() : kComposedAsStack;
      notes.push_back(fillTemplate("当前图型不再适用（{0}），已换成合适的图型", {reason}));
    }
    s["chart"] = fallback;
  }
  s["test"] = stats::keepSuitableTest(textAt(s, "test", "auto"), kind.id, groupCount, paired);
  const std::string strategy = textAt(s, "testStrategy");
  if (strategy != "auto" && strategy != "parametric" && strategy != "nonparametric") s["testStrategy"] = "auto";
  const std::string adjust = textAt(s, "adjustMethod");
  if (adjust != "holm" && adjust != "bonferroni" && adjust != "bh") s["adjustMethod"] = "holm";
  if (textAt(s, "normalize", "raw") != "raw") {
    bool positiveMeans = kind.id == "positive";
    // Counts may have a mean of 0, so each group is checked. The positive kind needs no such
    // check, because repairGroup raises its means to at least one display step.
    if (kind.id == "count") {
      const json& groups = listAt(p, "groups");
      positiveMeans = !groups.empty() &&
                      std::all_of(groups.begin(), groups.end(), [](const json& g) { return numberAt(g, "mean") > 0; });
    }
    if (!(kind.ratio && positiveMeans)) s["normalize"] = "raw";
  }
  // The negated test sends equal, reversed and NaN limits back to the automatic axis.
  if (!(numberAt(s, "yMin") < numberAt(s, "yMax"))) s["yAuto"] = true;
}

RulesOutcome StatsRules::normalize(const SpecState& state, const json* previous) const {
  json p = state.params.is_object() ? state.params : json::object();
  json s = state.style.is_object() ? state.style : json::object();
  // The steps below index p["groups"] as an array, so a missing or malformed value is replaced by
  // an empty one first.
  if (!p.contains("groups") || !p["groups"].is_array()) p["groups"] = json::array();
  const json* prev = previousPart(previous, "params");
  const json* prevStyle = previousPart(previous, "style");
  std::vector<std::string> notes;

  repairBounds(p, prev, notes);
  assignUids(p["groups"]);
  if (prev != nullptr) guardDesignChange(p, *prev, notes);

  // Looked up after the design guard, which may have put the old kind back.
  const stats::DataKind& kind = kindOf(p);
  if (!kind.exact) p["mode"] = "sample";
  const std::string shape = textAt(p, "distShape", "auto");
  const bool shaped = (kind.id == "continuous" || kind.id == "positive") && textAt(p, "mode") == "sample";
  if (!shaped || (shape != "skewed" && shape != "heavy" && shape != "bimodal")) p["distShape"] = "auto";

  // A reference into p: the steps below change groups in place and must not replace the array
  // while it is in use.
  json& groups = p["groups"];
  const std::size_t groupCount = groups.size();
  p["reference"] = static_cast<double>(referenceIndex(p) + 1);
  if (flagAt(p, "paired") && !(groupCount == 2 && kind.id != "composition")) p["paired"] = false;
  if (prev != nullptr && numberAt(p, "reference") != numberAt(*prev, "reference", 1) && !listAt(*prev, "groups").empty()) {
    const json& oldControl = listAt(*prev, "groups")[referenceIndex(*prev)];
    // The switch is undone only if the old control still exists and is locked in both specs; a
    // deleted control does not hold the reference.
    const json* now = findByUid(groups, textAt(oldControl, "uid"));
    if (flagAt(oldControl, "locked") && now != nullptr && flagAt(*now, "locked")) {
      p["reference"] = std::clamp(roundHalfUp(numberAt(*prev, "reference", 1)), 1.0,
                                  static_cast<double>(std::max<std::size_t>(groupCount, 1)));
      notes.push_back(fillTemplate("对照组「{0}」已锁定，不能改对照", {textAt(oldControl, "name")}));
    }
  }

  // Locks are restored before the link is followed. A locked control mean is then back at its old
  // value, and no other group moves after an edit that was not accepted.
  restoreLocks(p, prev, state.seedCode);
  if (prev != nullptr) followControl(p, *prev);
  equalisePairSizes(p, prev, notes);
  for (json& g : groups) {
    const json* before = prev != nullptr ? findByUid(listAt(*prev, "groups"), textAt(g, "uid")) : nullptr;
    // A group locked in both specs already has its old values back; repairing it could round or
    // clamp them.
    if (flagAt(g, "locked") && before != nullptr && flagAt(*before, "locked")) continue;
    repairGroup(g, before, p);
  }

  if (prev != nullptr) {
    std::string name;
    std::string what;
    // Catches what the earlier guards let through. With only the mean locked at 80, a new upper
    // bound of 50 passes the design guard, repairGroup clamps the mean to 50, and the audit then
    // rejects the change. Notes gathered so far are dropped with it, leaving one message.
    if (auditLocks(p, *prev, name, what)) {
      return RulesOutcome{*prev, prevStyle != nullptr ? *prevStyle : s,
                          {fillTemplate("这一改动会动到「{0}」已锁定的{1}，所以没有改。先解除锁定再改", {name, what})}};
    }
  }
  // Style comes last because chart and test depend on the final kind, pairing and group sizes.
  repairStyle(s, p, prevStyle, notes);
  return RulesOutcome{std::move(p), std::move(s), std::move(notes)};
}

}  // namespace

const ModuleRules& statsRules() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const StatsRules rules;
  return rules;
}

json chartAvailability(const json& params, const json& style) {
  // Lists unavailable charts only, each with its reason; a chart without an entry is not ruled out
  // here.
  json out = json::object();
  const stats::DataKind& kind = kindOf(params);
  if (kind.id == "composition") {
    for (const char* chart : {"bar", "box", "dots", "paired"}) out[chart] = kComposedAsStack;
    return out;
  }
  out["stack"] = "堆叠柱只用于组成型数据";
  if (!flagAt(params, "paired")) out["paired"] = "连线图用于配对设计";
  const json& groups = listAt(params, "groups");
  // One group below five points is enough to rule these charts out for the whole figure.
  if (std::any_of(groups.begin(), groups.end(), [](const json& g) { return numberAt(g, "n", 6) < 5; })) {
    out["box"] = "有的组不足 5 个点，画箱线图没有意义";
    out["violin"] = "有的组不足 5 个点，不足以估计小提琴核密度";
    out["raincloud"] = "有的组不足 5 个点，不足以绘制云雨图";
  }
  if (flagAt(style, "log")) out["bar"] = "柱要从 0 画起，对数轴上没有 0";
  return out;
}

int highestPin(const json& group) {
  // Starting at -1 lets callers add 1 to get the smallest size that covers the pins, which is 0
  // without any.
  int highest = -1;
  for (const json& pin : listAt(group, "pins")) {
    const double i = roundHalfUp(numberAt(pin, "i", -1));
    if (i >= 0 && i <= 9999) highest = std::max(highest, static_cast<int>(i));
  }
  return highest;
}

bool everyPointPinned(const json& group) {
  const double n = numberAt(group, "n", 6);
  // Refuses a size of 0, which would otherwise count as fully pinned with no pins at all, and NaN
  // too.
  if (!(n >= 1)) return false;
  // A set counts repeated indices once, and pins beyond the group's size are skipped. With n = 3
  // and pins at 0, 1, 1 and 7, two points are pinned, so the answer is false.
  std::set<int> pinned;
  for (const json& pin : listAt(group, "pins")) {
    const double i = roundHalfUp(numberAt(pin, "i", -1));
    if (i >= 0 && i < n) pinned.insert(static_cast<int>(i));
  }
  return static_cast<double>(pinned.size()) >= n;
}

}  // namespace tsy::statchart
