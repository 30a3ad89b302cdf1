// The applyEdit, describeChange, rebase and randomize hooks: direct edits from the figure and the
// data sheet, the readable history of every accepted change, baselines and randomising.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/schema/normalize.h"
#include "engine/text/number_parse.h"
#include "engine/text/number_text.h"
#include "modules/stats/param_access.h"
#include "modules/stats/rules.h"
#include "modules/stats/value_domain.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

// A JSON number, or a text that reads as one.
std::optional<double> numberOf(const json& value) {
  // Anything else, such as null or a boolean, counts as no number.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseNumberText(value.get_ref<const std::string&>());
  return std::nullopt;
}

// A refused edit carries a sentence for the user and no parameters; an accepted one carries the
// new parameters and no sentence.
EditOutcome refuse(std::string text) { return EditOutcome{std::nullopt, std::move(text)}; }

// Position of the pin at index in a pins array, or -1.
int pinAt(const json& pins, double index) {
  // Stored indices are rounded before comparing, and a pin without one reads as -1, which matches
  // no valid point. The first match wins.
  for (std::size_t k = 0; k < pins.size(); ++k) {
    if (roundHalfUp(numberAt(pins[k], "i", -1)) == index) return static_cast<int>(k);
  }
  return -1;
}

// A new pin is either manual or locked, not both. `was` keeps the value from before the pin, for
// the history text and later edits.
json newPin(double index, double value, bool manual, double was) {
  return {{"i", index}, {"v", value}, {"manual", manual}, {"locked", !manual}, {"was", was}};
}

std::string onOff(bool on) { return on ? "开" : "关"; }

// Null and structured values give an empty text, so an entry that was absent shows as blank in the
// history.
std::string shownValue(const json& value) {
  if (value.is_number()) return numberText(value.get<double>());
  if (value.is_boolean()) return onOff(value.get<bool>());
  if (value.is_string()) return value.get<std::string>();
  return {};
}

std::string kindLabel(const json& params) { return std::string(kindOf(params).label); }

// An unknown or missing id falls through to the standard distribution.
std::string shapeLabel(const std::string& id) {
  if (id == "skewed") return "右偏态分布";
  if (id == "heavy") return "重尾分布";
  if (id == "bimodal") return "双峰混合分布";
  return "标准分布";
}

std::string spreadLabel(std::string_view spread) {
  if (spread == "cv") return "变异系数";
  if (spread == "dispersion") return "离散度";
  return "标准差";
}

std::string partName(const json& params, std::size_t j) {
  const json& names = listAt(params, "partNames");
  const std::string name = j < names.size() && names[j].is_string() ? names[j].get<std::string>() : "";
  return name.empty() ? fillTemplate("成分 {0}", {std::to_string(j + 1)}) : name;
}

// Orders the pins by point, so two lists holding the same pins in another order compare equal. Of
// several pins at one index the last is kept.
std::map<int, json> pinsByIndex(const json& group) {
  std::map<int, json> out;
  for (const json& pin : listAt(group, "pins")) out[static_cast<int>(roundHalfUp(numberAt(pin, "i", -1)))] = pin;
  return out;
}

// Walks the union of both index sets, so pins that were added, removed or altered are all met, in
// point order.
void describePins(std::vector<ChangeRecord>& out, const json& before, const json& after) {
  const std::map<int, json> a = pinsByIndex(before);
  const std::map<int, json> b = pinsByIndex(after);
  std::map<int, bool> indices;
  for (const auto& [i, pin] : a) indices[i] = true;
  for (const auto& [i, pin] : b) indices[i] = true;
  const std::string name = textAt(after, "name");
  for (const auto& [i, unused] : indices) {
    const auto was = a.find(i);
    const auto now = b.find(i);
    std::string tail;
    // No earlier pin means the index came from the later list, so `now` is valid here.
    if (was == a.end()) {
      const json& p = now->second;
      tail = flagAt(p, "manual") ? fillTemplate("：手动改值 {0} → {1}", {shownValue(p["was"]), shownValue(p["v"])})
                                 : fillTemplate("：锁定在 {0}", {shownValue(p["v"])});
    } else if (now == b.end()) {
      tail = std::string("：") + (flagAt(was->second, "manual") ? "撤销手动值" : "解除锁定") + "，恢复随参数变化";
    } else {
      const json& p = now->second;
      // A changed value takes precedence: if the lock changed in the same step, only the value is
      // reported.
      if (numberAt(p, "v") != numberAt(was->second, "v")) {
        tail = fillTemplate("：手动改值 {0} → {1}", {shownValue(p["was"]), shownValue(p["v"])});
      } else if (!flagAt(was->second, "locked") && flagAt(p, "locked")) {
        tail = fillTemplate("：锁定在 {0}", {shownValue(p["v"])});
      } else if (flagAt(was->second, "locked") && !flagAt(p, "locked")) {
        tail = fillTemplate("：解除锁定（保留手动值 {0}）", {shownValue(p["v"])});
      }
    }
    // Nothing that is reported has changed for this point.
    if (tail.empty()) continue;
    // The record key keeps the index from 0 while the sentence counts from 1: index 2 reads as the
    // third point.
    out.push_back({textAt(after, "uid") + "-pin-" + std::to_string(i),
                   fillTemplate("「{0}」第 {1} 个点", {name, std::to_string(i + 1)}) + tail});
  }
}

void describeGroup(std::vector<ChangeRecord>& out, const json& params, const json& before, const json& after) {
  const std::string uid = textAt(after, "uid");
  const std::string name = textAt(after, "name");
  auto entry = [&](const std::string& field, const std::string& label, const std::string& old, const std::string& now) {
    out.push_back({uid + "-" + field, fillTemplate("「{0}」{1}：{2} → {3}", {name, label, old, now})});
  };
  auto compare = [&](const char* field, const std::string& label) {
    // An absent field reads as null, so adding or dropping a field counts as a change.
    const json a = before.value(field, json());
    const json b = after.value(field, json());
    if (a != b) entry(field, label, shownValue(a), shownValue(b));
  };
  compare("name", "名称");
  compare("n", "样本数");
  const stats::DataKind& kind = kindOf(params);
  if (kind.id == "composition") {
    const json& a = listAt(before, "parts");
    const json& b = listAt(after, "parts");
    // Parts are matched by position over the later list; a part the earlier list lacks is compared
    // with null and so is reported.
    for (std::size_t j = 0; j < b.size(); ++j) {
      const json old = j < a.size() ? a[j] : json();
      if (old == b[j]) continue;
      out.push_back({uid + "-p" + std::to_string(j),
                     fillTemplate("「{0}」{1}：{2}% → {3}%", {name, partName(params, j), shownValue(old), shownValue(b[j])})});
    }
  } else {
    compare("mean", "均值");
    // The kind's spread is itself the field name, so only the spread measure in force is compared,
    // for example cv but not sd.
    const std::string spread(kind.spread);
    compare(spread.c_str(), spreadLabel(spread));
  }
  compare("locked", "锁定整组");
  compare("lockMean", "锁定均值");
  compare("lockSpread", "锁定离散度");
  describePins(out, before, after);
}

}  // namespace

// Works on a copy, so a refused edit leaves the caller's parameters as they were. The checks run
// from broad to narrow: group, group lock, data kind, then mean or single point. An edit kind that
// none of the branches names is handled as a new value for a point.
EditOutcome ruleApplyEdit(const json& params, const json& edit) {
  const json& groups = listAt(params, "groups");
  const double groupIndex = numberAt(edit, "group", -1);
  // Written as a negated range so that NaN fails as well as negative, too large and fractional
  // indices. An empty group list refuses every index.
  if (!(groupIndex >= 0 && groupIndex < static_cast<double>(groups.size()) && groupIndex == std::floor(groupIndex))) {
    return refuse("没有这一组");
  }
  json out = params;
  json& g = out["groups"][static_cast<std::size_t>(groupIndex)];
  const std::string kind = textAt(edit, "kind");
  const bool hasOn = edit.is_object() && edit.contains("on") && edit["on"].is_boolean();
  // Handled before the test for a locked group, otherwise a locked group could not be unlocked.
  // Without an explicit `on` the edit toggles the lock.
  if (kind == "lock-group") {
    g["locked"] = hasOn ? edit["on"].get<bool>() : !flagAt(g, "locked");
    return {out, std::nullopt};
  }
  const stats::DataKind& dataKind = kindOf(params);
  const std::string name = textAt(g, "name");
  if (dataKind.id == "composition") {
    return refuse("组成型数据的单个值不能单独改：改一个成分，其余成分要跟着让出。请在右侧调各成分的份额");
  }
  if (flagAt(g, "locked")) return refuse(fillTemplate("「{0}」已锁定，先解除锁定", {name}));

  const json value = edit.is_object() ? edit.value("value", json()) : json();
  // NaN when the edit carries no `was`.
  const double was = (edit.is_object() ? numberOf(edit.value("was", json())) : std::nullopt).value_or(std::nan(""));
  if (kind == "mean") {
    if (flagAt(g, "lockMean")) return refuse(fillTemplate("「{0}」的均值已锁定", {name}));
    // With all points fixed, a new mean would have no free point to act on.
    if (everyPointPinned(g)) return refuse(fillTemplate("「{0}」的数据点都已固定，改均值不会有变化", {name}));
    const std::optional<double> v = numberOf(value);
    if (!v || !std::isfinite(*v)) return refuse("不是一个数");
    double mean = numberAt(g, "mean");
    // The edit is applied as a change from `was`, since the shown mean may differ from the set
    // one. For a ratio kind, a set mean of 1 dragged from 1.25 to 2.5 becomes 2, and a display
    // scale common to both numbers cancels out. For other kinds, a set mean of 10 dragged from
    // 10.5 to 12.5 becomes 12.
    if (std::isfinite(was)) {
      if (dataKind.ratio && was > 0 && *v > 0) {
        mean *= *v / was;
      } else {
        mean += *v - was;
      }
    } else {
      // Without `was` the number is taken as the new set mean itself.
      mean = *v;
    }
    g["mean"] = roundDecimals(mean, 4);
    return {out, std::nullopt};
  }

  const double index = numberAt(edit, "index", -1);
  // A missing index reads as -1 and is refused here; a group without n counts as having 6 points.
  if (!(index >= 0 && index < numberAt(g, "n", 6) && index == std::floor(index))) return refuse("没有这个数据点");
  if (!g.contains("pins") || !g["pins"].is_array()) g["pins"] = json::array();
  json& pins = g["pins"];
  const int at = pinAt(pins, index);

  if (kind == "revert-point") {
    // Reverting a point that has no pin succeeds and changes no value.
    if (at < 0) return {out, std::nullopt};
    if (flagAt(pins[at], "locked")) return refuse("该数据点已锁定，请先解锁再撤销手动修改");
    pins.erase(static_cast<std::size_t>(at));
    return {out, std::nullopt};
  }
  if (kind == "lock-point") {
    const bool locked = at >= 0 && flagAt(pins[at], "locked");
    const bool on = hasOn ? edit["on"].get<bool>() : !locked;
    // Locking a free point pins it at the value sent with the edit, or at the group's set mean if
    // that is not a finite number.
    if (on && at < 0) {
      const std::optional<double> v = numberOf(value);
      const double pinned = v && std::isfinite(*v) ? *v : numberAt(g, "mean");
      pins.push_back(newPin(index, pinned, false, pinned));
    } else if (on) {
      // An existing pin keeps its value and its manual mark; it just gains the lock.
      pins[at]["locked"] = true;
    } else if (at >= 0 && flagAt(pins[at], "manual")) {
      // Unlocking keeps a value typed by hand, whereas a pin that existed only as a lock is
      // removed so the point follows the parameters again.
      pins[at]["locked"] = false;
    } else if (at >= 0) {
      pins.erase(static_cast<std::size_t>(at));
    }
    return {out, std::nullopt};
  }

  if (at >= 0 && flagAt(pins[at], "locked")) return refuse("该数据点已锁定，请先解锁再修改");
  // Keeps the input as it was given, before rounding, so that a refusal can quote it.
  const std::string typed = value.is_string() ? value.get<std::string>() : value.is_number() ? numberText(value.get<double>()) : value.dump();
  // Unreadable input becomes NaN and is left to validationSentence to judge.
  double v = numberOf(value).value_or(std::nan(""));
  const int decimals = decimalsOf(params);
  // Integer kinds are not rounded, so 3.5 reaches the check as typed. With 2 decimals, 1.234
  // becomes 1.23 for other kinds.
  if (!dataKind.integer && std::isfinite(v)) v = roundDecimals(v, decimals);
  const std::string problem =
      validationSentence(v, dataKind, decimals, numberAt(params, "lower"), numberAt(params, "upper", 100));
  if (!problem.empty()) return refuse(typed + " " + problem);
  // Repeated edits keep the first original: a point moved from 2 to 3 and then to 4 still records
  // 2. A first edit uses the edit's `was`, or the new value when that is missing.
  const double before = at >= 0 ? numberAt(pins[at], "was", v) : std::isfinite(was) ? was : v;
  json pin = newPin(index, v, true, before);
  if (at >= 0) {
    pins[at] = std::move(pin);
  } else {
    pins.push_back(std::move(pin));
  }
  return {out, std::nullopt};
}

// Compares two parameter records and lists parameter changes first, then removed groups, added
// groups, and changes within groups present in both. Each record pairs a key with a readable
// sentence.
std::vector<ChangeRecord> ruleDescribeChange(const json& before, const json& after) {
  std::vector<ChangeRecord> out;
  auto entry = [&](const char* key, const char* label, const std::string& old, const std::string& now) {
    out.push_back({key, fillTemplate("{0}：{1} → {2}", {label, old, now})});
  };
  auto changed = [&](const char* key) { return before.value(key, json()) != after.value(key, json()); };
  auto plain = [&](const char* key, const char* label) {
    if (changed(key)) entry(key, label, shownValue(before.value(key, json())), shownValue(after.value(key, json())));
  };
  // Must come before any use of the helpers above, because value() throws on a record that is not
  // an object.
  if (!before.is_object() || !after.is_object()) return out;
  // Shown by label, so an unknown type appears under the label of the fallback kind.
  if (changed("dataType")) entry("dataType", "数据类型", kindLabel(before), kindLabel(after));
  if (changed("distShape")) {
    entry("distShape", "分布形态", shapeLabel(textAt(before, "distShape")), shapeLabel(textAt(after, "distShape")));
  }
  plain("varName", "变量名");
  plain("unit", "单位");
  plain("decimals", "小数位");
  plain("lower", "下限");
  plain("upper", "上限");
  if (changed("mode")) {
    auto mode = [](const json& p) { return textAt(p, "mode") == "exact" ? std::string("精确") : std::string("抽样"); };
    entry("mode", "模式", mode(before), mode(after));
  }
  plain("paired", "配对");
  plain("correlation", "配对相关性");
  plain("reference", "对照组序号");
  plain("linked", "处理组随对照变化");
  plain("seedLocked", "锁定当前样本");
  plain("sigma", "成分波动");

  const json& a = listAt(before, "groups");
  const json& b = listAt(after, "groups");
  for (const json& g : a) {
    // Groups are matched by uid and not by position or name, so moving a group is no change and
    // renaming it is reported as a new name instead of a removal and an addition.
    if (findByUid(b, textAt(g, "uid")) == nullptr) {
      out.push_back({"remove-" + textAt(g, "uid"), fillTemplate("删除分组「{0}」", {textAt(g, "name")})});
    }
  }
  for (const json& g : b) {
    if (findByUid(a, textAt(g, "uid")) == nullptr) {
      out.push_back({"add-" + textAt(g, "uid"), fillTemplate("新增分组「{0}」", {textAt(g, "name")})});
    }
  }
  for (const json& g : b) {
    const json* old = findByUid(a, textAt(g, "uid"));
    // The later parameters decide which spread is compared and how parts are named, even if the
    // data type changed in the same step.
    if (old != nullptr) describeGroup(out, after, *old, g);
  }
  return out;
}

// Turns the pins of the record into plain locks at their present values. Since they are no longer
// manual, unlocking one later through ruleApplyEdit removes it.
json ruleRebase(const json& params) {
  json out = params;
  if (!out.is_object() || !out.contains("groups") || !out["groups"].is_array()) return out;
  for (json& g : out["groups"]) {
    if (!g.is_object() || !g.contains("pins") || !g["pins"].is_array()) continue;
    for (json& pin : g["pins"]) {
      pin["locked"] = true;
      pin["manual"] = false;
    }
  }
  return out;
}

// Draws new means and spreads for whatever is not locked, taking `uniform` as a number from 0 to
// 1. Locked items use no draw, so with a repeatable source both the locks and the order of the
// draws affect the result.
json ruleRandomize(const json& params, const std::function<double()>& uniform) {
  json out = params;
  if (!out.is_object() || !out.contains("groups") || !out["groups"].is_array()) return out;
  const stats::DataKind& kind = kindOf(params);
  const double step = displayStep(kind, decimalsOf(params));
  const double lower = numberAt(params, "lower");
  const double upper = numberAt(params, "upper", 100);
  for (json& g : out["groups"]) {
    if (flagAt(g, "locked")) continue;
    if (kind.id == "composition") {
      std::vector<double> parts;
      // Each share is multiplied by 0.5 to 1.5, with a non-number counted as 0, before closeParts
      // is applied to the list.
      for (const json& p : listAt(g, "parts")) parts.push_back((p.is_number() ? p.get<double>() : 0.0) * (0.5 + uniform()));
      g["parts"] = closeParts(parts, nullptr, {});
      continue;
    }
    if (!flagAt(g, "lockMean")) {
      const double u = uniform();
      const double mean = numberAt(g, "mean", 1);
      if (kind.bounded) {
        // Stays between 8% and 92% of the range, away from both limits: for 0 to 100, a draw of 0
        // gives 8 and a draw of 0.5 gives 50.
        g["mean"] = roundDecimals(lower + (upper - lower) * (0.08 + 0.84 * u), 2);
      } else if (kind.ratio) {
        // Multiplies the mean by 0.5 to 2 and keeps it at one display step or more. A mean of 2
        // with a draw of 0.5 becomes 2.5.
        g["mean"] = roundDecimals(std::max(step, mean * (0.5 + 1.5 * u)), 3);
      } else {
        // Moves the mean by up to 2.5 SD either way, with the SD taken as at least 0.1 so that a
        // zero spread still moves. Mean 10, SD 2 and a draw of 0.75 give 12.5. The SD must be read
        // here before it is redrawn below.
        g["mean"] = roundDecimals(mean + (2 * u - 1) * std::max(numberAt(g, "sd"), 0.1) * 2.5, 3);
      }
    }
    if (!flagAt(g, "lockSpread")) {
      // One factor from 0.7 to 1.4 scales all three spread measures, whichever is in force. The cv
      // is capped at 60, so 50 times 1.4 gives 60 and not 70, and the dispersion does not fall
      // below 1.
      const double f = 0.7 + 0.7 * uniform();
      g["sd"] = roundDecimals(numberAt(g, "sd") * f, 3);
      g["cv"] = roundDecimals(std::min(60.0, numberAt(g, "cv") * f), 1);
      g["dispersion"] = std::max(1.0, roundDecimals(numberAt(g, "dispersion", 1) * f, 2));
    }
  }
  return out;
}

}  // namespace tsy::statchart
