#include "board/plan/design_links.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include "engine/text/number_text.h"

namespace tsy::board {

using nlohmann::json;

namespace {

constexpr const char* kMeasuredText = "实测数据，不受设计联动影响";
constexpr const char* kNoLinkText = "这类图没有分组与效应的对应关系，保持原样";
constexpr const char* kLockedText = "有锁定的分组或手动改过的点，没有改动";
constexpr const char* kCompositionText = "组成型数据没有单一的均值，没有改动";

struct Design {
  std::vector<std::string> names;
  std::vector<double> effects;
  std::string cohortCode;  // empty when none
  std::optional<int> animals;
};

// Whole numbers travel as JSON integers, as the page writes them.
json num(double x) {
  if (x == std::floor(x) && std::fabs(x) < 9e15) return static_cast<std::int64_t>(x);
  return x;
}

// Rounded to a multiple of step; steps below 1 divide by their whole inverse so 0.05 gives
// 1.15, not 1.1500000000000001.
double roundTo(double x, double step) {
  if (step >= 1) return roundHalfUp(x / step) * step;
  const double inverse = roundHalfUp(1 / step);
  return roundHalfUp(x * inverse) / inverse;
}

const json& fieldOf(const json& record, const char* key) {
  static const json none;
  if (!record.is_object()) return none;
  const auto it = record.find(key);
  return it == record.end() ? none : *it;
}

// The module's current value for its first group: the list's first entry or a single value.
std::optional<json> firstValue(const json& record, const char* key) {
  const json& v = fieldOf(record, key);
  if (v.is_array()) return v.empty() || v[0].is_null() ? std::nullopt : std::optional<json>(v[0]);
  if (v.is_null()) return std::nullopt;
  return v;
}

double firstNumber(const json& record, const char* key, double fallback) {
  const std::optional<json> v = firstValue(record, key);
  return v && v->is_number() ? v->get<double>() : fallback;
}

double numberAt(const json& record, const char* key, std::size_t index, double fallback) {
  const json& v = fieldOf(record, key);
  return v.is_array() && index < v.size() && v[index].is_number() ? v[index].get<double>() : fallback;
}

// One slot's link: reads the slot's params and style, collects what it writes.
struct Link {
  const json& params;
  const json& style;
  const Design& design;
  int groups;  // design groups the module takes
  json out = json::object();
  json outStyle = json::object();
  bool wroteCohort = false;

  double e(int g) const { return design.effects[static_cast<std::size_t>(g)]; }
  double eSecond() const { return design.effects.size() > 1 ? design.effects[1] : design.effects[0]; }
  double maxEffect() const { return *std::max_element(design.effects.begin(), design.effects.begin() + groups); }

  json effects() const {
    json list = json::array();
    for (int g = 0; g < groups; ++g) list.push_back(num(e(g)));
    return list;
  }
  json names() const {
    return json(std::vector<std::string>(design.names.begin(), design.names.begin() + groups));
  }

  // Group 1 gets group1; group g > 1 gets f(e_g) rounded to step and clamped to [lo, hi].
  void perGroup(const char* key, double group1, const std::function<double(double)>& f, double step, double lo,
                double hi) {
    json list = json::array({num(group1)});
    for (int g = 1; g < groups; ++g) list.push_back(num(std::clamp(roundTo(f(e(g)), step), lo, hi)));
    out[key] = std::move(list);
  }
  // first × e_g with group 1 keeping first.
  void scaled(const char* key, double fallback, double step, double lo, double hi) {
    const double first = firstNumber(params, key, fallback);
    perGroup(key, first, [first](double e) { return first * e; }, step, lo, hi);
  }
  // The list extended to the group count; existing entries stay.
  void fill(json& target, const char* key, const json& source, const std::function<json(int)>& value) {
    json list = json::array();
    const json& current = fieldOf(source, key);
    if (current.is_array()) {
      list = current;
    } else if (!current.is_null()) {
      list.push_back(current);
    }
    while (static_cast<int>(list.size()) < groups) list.push_back(value(static_cast<int>(list.size())));
    target[key] = std::move(list);
  }
  void fillWith(const char* key, const json& value) {
    fill(out, key, params, [&value](int) { return value; });
  }
  // Filled with the first value, or the fallback; nothing without either.
  void fillFirst(const char* key, std::optional<double> fallback = std::nullopt) {
    const std::optional<json> first = firstValue(params, key);
    if (first) {
      fillWith(key, *first);
    } else if (fallback) {
      fillWith(key, num(*fallback));
    }
  }
};

using Refusal = std::optional<std::string>;

struct LinkRule {
  std::string_view module;
  int high;                   // at most this many design groups (every design has at least 2)
  const char* countKey;       // the module's group count, or none
  const char* namesKey;       // the module's group names, or none
  const char* animalsKey;     // where animals per group goes, or none
  int animalsLow, animalsHigh;
  bool cohort;                // writes the cohort code
  Refusal (*write)(Link&);
};

// A uid g<k> that no group uses yet.
std::string freeUid(const std::set<std::string>& taken) {
  for (int k = 1;; ++k) {
    std::string uid = "g" + std::to_string(k);
    if (taken.count(uid) == 0) return uid;
  }
}

Refusal linkStats(Link& l) {
  const json& groups = fieldOf(l.params, "groups");
  const json list = groups.is_array() ? groups : json::array();
  for (const json& g : list) {
    const json& pins = fieldOf(g, "pins");
    if (fieldOf(g, "locked") == true || fieldOf(g, "lockMean") == true || (pins.is_array() && !pins.empty())) {
      return std::string(kLockedText);
    }
  }
  if (fieldOf(l.params, "dataType") == "composition") return std::string(kCompositionText);
  const double firstMean = list.empty() ? 1 : firstNumber(list[0], "mean", 1);
  std::set<std::string> taken;
  for (const json& g : list) {
    if (fieldOf(g, "uid").is_string()) taken.insert(g["uid"].get<std::string>());
  }
  json rebuilt = json::array();
  for (int g = 0; g < l.groups; ++g) {
    json item;
    if (g < static_cast<int>(list.size()) && list[g].is_object()) {
      item = list[g];
    } else {
      item = rebuilt.empty() ? json::object() : rebuilt.back();
      const std::string uid = freeUid(taken);
      taken.insert(uid);
      item["uid"] = uid;
      item["pins"] = json::array();
    }
    item["name"] = l.design.names[g];
    item["mean"] = num(roundTo(firstMean * l.e(g), 0.0001));
    rebuilt.push_back(std::move(item));
  }
  l.out["groups"] = std::move(rebuilt);
  l.out["reference"] = 1;
  return std::nullopt;
}

Refusal linkQpcr(Link& l) {
  const json& genes = fieldOf(l.params, "genes");
  if (!genes.is_array()) return std::nullopt;
  const bool input = fieldOf(l.params, "mode") == "input";
  json out = genes;
  for (json& gene : out) {
    if (!gene.is_object()) continue;
    if (!input) {
      gene["level"] = l.effects();
      continue;
    }
    const double first = firstNumber(gene, "level", 1);
    json level = json::array({num(first)});
    for (int g = 1; g < l.groups; ++g) level.push_back(num(roundTo(l.e(g) * first, 0.01)));
    gene["level"] = std::move(level);
  }
  l.out["genes"] = std::move(out);
  return std::nullopt;
}

// The blot modules: target bands follow the effects scaled so the strongest lane stays visible;
// the others keep their lanes.
void linkBlot(Link& l, const char* listKey, double cap) {
  const double a = std::min(0.45, 0.95 / l.maxEffect());
  const json& proteins = fieldOf(l.params, listKey);
  if (proteins.is_array()) {
    json out = proteins;
    for (json& p : out) {
      if (!p.is_object()) continue;
      const json& role = fieldOf(p, "role");
      if (!role.is_string() || role == "target") {
        json intensity = json::array();
        for (int g = 0; g < l.groups; ++g) intensity.push_back(num(roundTo(std::min(cap, a * l.e(g)), 0.01)));
        p["intensity"] = std::move(intensity);
      } else {
        const double first = firstNumber(p, "intensity", 0.8);
        l.fill(p, "intensity", p, [first](int) { return num(first); });
      }
    }
    l.out[listKey] = std::move(out);
  }
  l.outStyle["laneLabels"] = l.names();
}

Refusal linkWb(Link& l) {
  linkBlot(l, "proteins", 1.2);
  return std::nullopt;
}

Refusal linkWbMembrane(Link& l) {
  linkBlot(l, "antibodies", 1.5);
  l.outStyle["groups"] = json::array();
  const json& matrix = fieldOf(l.style, "matrix");
  if (matrix.is_array()) {
    json rows = matrix;
    for (json& row : rows) {
      if (row.is_object()) l.fill(row, "cells", row, [](int) { return json("-"); });
    }
    l.outStyle["matrix"] = std::move(rows);
  }
  return std::nullopt;
}

Refusal linkPlate(Link& l) {
  l.scaled("level", 100, 0.1, -INFINITY, INFINITY);
  l.out["activity"] = l.effects();
  return std::nullopt;
}

Refusal linkSeahorse(Link& l) {
  for (const char* key : {"basal", "maximal", "glycolysis", "capacity"}) l.scaled(key, 100, 1, -INFINITY, INFINITY);
  return std::nullopt;
}

Refusal linkIvis(Link& l) {
  l.scaled("level", 3000, 10, 0, 60000);
  const double growth = firstNumber(l.params, "growth", 2.2);
  l.perGroup("growth", growth, [growth](double e) { return 1 + (growth - 1) * e; }, 0.05, 0.3, 4);
  return std::nullopt;
}

Refusal linkLongitudinal(Link& l) {
  if (fieldOf(l.params, "variable") == "weight") {
    l.fillWith("growth", 1);
    const double drift = firstNumber(l.params, "drift", 0.2);
    l.perGroup("drift", drift, [drift](double e) { return drift - 0.35 * (e - 1); }, 0.05, -2, 1);
  } else {
    l.perGroup("growth", 1, [](double e) { return e; }, 0.01, -0.4, 1.5);
  }
  return std::nullopt;
}

Refusal linkExvivo(Link& l) {
  l.scaled("meanVolume", 920, 10, 20, 5000);
  const double v = firstNumber(l.params, "vascularity", 0.7);
  l.perGroup("vascularity", v, [v](double e) { return v * (0.55 + 0.45 * std::min(1.4, e)); }, 0.05, 0.1, 1);
  return std::nullopt;
}

Refusal linkHistology(Link& l) {
  l.out["groupEffects"] = l.effects();
  const double positive = firstNumber(l.params, "ihcPositive", 0.5);
  const double base = std::clamp(positive / std::max(0.05, numberAt(l.params, "groupEffects", 1, 1)), 0.02, 0.98);
  l.out["ihcPositive"] = num(std::clamp(roundTo(base * l.eSecond(), 0.01), 0.01, 0.98));
  return std::nullopt;
}

Refusal linkSurvival(Link& l) {
  const double median = firstNumber(l.params, "median", 26);
  l.perGroup("median", median, [median](double e) { return median / std::max(0.25, e); }, 1, 1, 3650);
  return std::nullopt;
}

Refusal linkColony(Link& l) {
  l.scaled("colonies", 110, 1, 0, 600);
  l.fillFirst("seeded", 500);
  return std::nullopt;
}

Refusal linkScratch(Link& l) {
  const json& groups = fieldOf(l.params, "groups");
  const json list = groups.is_array() ? groups : json::array();
  std::vector<double> base;
  const json& closures = list.empty() ? json() : fieldOf(list[0], "closure");
  if (closures.is_array()) {
    for (const json& c : closures) base.push_back(c.is_number() ? c.get<double>() : 0);
  }
  // Without closures of its own the first group heals 72 %, 94 %, … at the later time points.
  if (base.empty()) {
    for (int k = 1; k <= 2; ++k) base.push_back(std::min(95.0, 50.0 + 22.0 * k));
  }
  json rebuilt = json::array();
  for (int g = 0; g < l.groups; ++g) {
    json item = g < static_cast<int>(list.size()) && list[g].is_object() ? list[g] : json::object();
    item["name"] = l.design.names[g];
    json closure = json::array();
    for (const double b : base) closure.push_back(num(std::clamp(roundHalfUp(b * l.e(g)), 0.0, 100.0)));
    item["closure"] = std::move(closure);
    rebuilt.push_back(std::move(item));
  }
  l.out["groups"] = std::move(rebuilt);
  return std::nullopt;
}

Refusal linkTranswell(Link& l) {
  l.scaled("cells", 140, 1, 0, 3000);
  return std::nullopt;
}

// Channels "red" and "green" (on unless false) and mode "foci" for counted foci.
Refusal linkImmunofluorescence(Link& l) {
  const double r = l.eSecond();
  const bool red = fieldOf(l.params, "red") != false;
  const bool green = fieldOf(l.params, "green") != false;
  const bool foci = fieldOf(l.params, "mode") == "foci";
  if (red && green) {
    l.out["coloc"] = num(std::clamp(roundTo(0.6 * std::min(1.6, r), 0.01), 0.05, 0.98));
  } else if (green || red) {
    const std::string channel = green ? "green" : "red";
    if (foci) {
      l.out[channel + "Foci"] = num(std::clamp(roundHalfUp((green ? 12 : 8) * r), 1.0, 120.0));
    } else {
      l.out[channel + "Positive"] = num(std::clamp(roundTo((green ? 0.42 : 0.5) * r, 0.01), 0.02, 0.98));
    }
  }
  return std::nullopt;
}

Refusal linkFluorstain(Link& l) {
  const json& stain = fieldOf(l.params, "stain");
  if (stain == "ros") {
    l.scaled("rosFold", 1, 0.05, 0.2, 20);
    l.fillWith("positive", 0.1);
    return std::nullopt;
  }
  const bool edu = stain == "edu";
  const double p = firstNumber(l.params, "positive", edu ? 0.42 : 0.06);
  l.perGroup("positive", p, [p, edu](double e) { return edu || e >= 1 ? p * e : p / std::max(0.12, e); }, 0.01,
             0.01, 0.98);
  l.fillWith("rosFold", 1);
  return std::nullopt;
}

Refusal linkIncucyte(Link& l) {
  l.fillFirst("seedConfluence", 15);
  l.scaled("growthRate", 0.045, 0.001, 0.002, 0.085);
  const double s = firstNumber(l.params, "deathRate", 0.004);
  l.perGroup("deathRate", s, [s](double e) { return e < 1 ? s + 0.018 * (1 - e) : 0.8 * s; }, 0.001, 0, 0.06);
  return std::nullopt;
}

Refusal linkMihc(Link& l) {
  l.scaled("cd8Density", 380, 10, 20, 2500);
  l.scaled("infiltrationBias", 0.35, 0.01, 0, 1);
  for (const char* key : {"tumorFraction", "foxp3Density", "pd1Fraction"}) l.fillFirst(key);
  return std::nullopt;
}

Refusal linkConfocal(Link& l) {
  l.scaled("colocLevel", 0.22, 0.01, 0, 1);
  l.fillFirst("punctaCount", 28);
  return std::nullopt;
}

Refusal linkTmeDeconv(Link& l) {
  l.perGroup("effectorShift", 0, [](double e) { return 1.2 * (e - 1); }, 0.1, -2, 2);
  for (const char* key : {"stromalLevel", "dysfunctionLevel"}) l.fillFirst(key);
  return std::nullopt;
}

Refusal linkLcms(Link& l) {
  l.scaled("foldChange", 1, 0.05, 0.05, 15);
  return std::nullopt;
}

Refusal linkLuminex(Link& l) {
  l.scaled("foldChange", 1, 0.05, 0.1, 10);
  return std::nullopt;
}

Refusal linkNorthern(Link& l) {
  l.scaled("exprLevel", 0.65, 0.02, 0.02, 2.5);
  l.scaled("trfCenterKb", 8.5, 0.2, 3, 15);
  l.fillFirst("rnaDeg", 0.05);
  l.fill(l.out, "genotypes", l.params, [](int g) { return json(g == 0 ? "wt" : "het"); });
  return std::nullopt;
}

Refusal linkOrganoid(Link& l) {
  l.out["designMode"] = "groups";
  l.scaled("groupGrowth", 1, 0.05, 0.35, 2.1);
  const double d = firstNumber(l.params, "groupDeath", 0.08);
  l.perGroup("groupDeath", d, [d](double e) { return e < 1 ? d + 0.55 * (1 - e) : 0.75 * d; }, 0.02, 0.03, 0.9);
  l.fillFirst("groupBranching", 0.25);
  return std::nullopt;
}

Refusal linkElispot(Link& l) {
  const double first = firstNumber(l.params, "spotRate", 90);
  const double a = std::max(25.0, first);
  l.perGroup("spotRate", first, [a](double e) { return a * e; }, 1, 0, 1100);
  for (const char* key : {"polyFraction", "footprintScale"}) l.fillFirst(key);
  return std::nullopt;
}

Refusal linkVirology(Link& l) {
  const double t = firstNumber(l.params, "log10Titer", 6.4);
  l.perGroup("log10Titer", t, [t](double e) { return t + 1.4 * (e - 1); }, 0.1, 2.5, 8.5);
  l.fillFirst("plaqueSizeMm", 1.8);
  return std::nullopt;
}

Refusal linkAutophagy(Link& l) {
  const double first = firstNumber(l.params, "lc3PunctaRate", 18);
  const double a = std::max(8.0, first);
  l.perGroup("lc3PunctaRate", first, [a](double e) { return a * e; }, 0.5, 0, 60);
  for (const char* key : {"fusionFraction", "lysosomalPh", "cytosolicLc3"}) l.fillFirst(key);
  return std::nullopt;
}

Refusal linkPdx(Link& l) {
  l.perGroup("drugInhibition", 0, [](double e) { return 1 - e; }, 0.01, 0, 1.2);
  return std::nullopt;
}

Refusal linkPetMri(Link& l) {
  l.scaled("tumorSuvTarget", 7.8, 0.2, 0.8, 14);
  const double radius = firstNumber(l.params, "tumorRadiusMm", 6.2);
  l.perGroup("tumorRadiusMm", radius, [radius](double e) { return radius * std::sqrt(std::max(0.15, e)); }, 0.2, 2,
             9.5);
  l.scaled("gliomaVolTarget", 44, 1, 2, 90);
  l.scaled("edemaFactor", 0.9, 0.05, 0.05, 1.5);
  return std::nullopt;
}

Refusal linkGaitPain(Link& l) {
  const double speed = firstNumber(l.params, "walkSpeedCmS", 26);
  l.perGroup("walkSpeedCmS", speed, [speed](double e) { return speed * std::min(1.4, e); }, 1, 8, 42);
  l.perGroup("gaitDeficit", 0.04, [](double e) { return 0.8 * std::max(0.0, 1 - e); }, 0.02, 0, 0.9);
  l.fill(l.out, "ataxiaLevel", l.params, [](int g) { return num(g == 0 ? 0.04 : 0.16); });
  l.scaled("vonFreyTargetG", 1.4, 0.05, 0.06, 4);
  l.scaled("thermalTargetS", 11.5, 0.5, 2.5, 30);
  return std::nullopt;
}

Refusal linkToxicology(Link& l) {
  const std::pair<const char*, double> organs[] = {{"hepatoTox", 0.12}, {"nephroTox", 0.1}, {"immunoTox", 0.1}};
  for (const auto& [key, fallback] : organs) {
    const double second = numberAt(l.params, key, 1, fallback);
    l.perGroup(key, 0, [second](double e) { return second * std::max(0.2, 2 - e); }, 0.02, 0, 1.2);
  }
  l.perGroup("weightLossPct", 0, [](double e) { return 6 * (1 - e); }, 0.5, -6, 22);
  return std::nullopt;
}

// module, most groups used, count key, names key, animals key and range, cohort code, the rest.
const LinkRule kRules[] = {
    {"stats", 16, nullptr, nullptr, nullptr, 0, 0, false, linkStats},
    {"qpcr", 10, "groupCount", "groupNames", nullptr, 0, 0, false, linkQpcr},
    {"plate", 6, "groupCount", "groupNames", nullptr, 0, 0, false, linkPlate},
    {"seahorse", 4, "groupCount", "groupNames", nullptr, 0, 0, false, linkSeahorse},
    {"wb", 12, "lanes", nullptr, nullptr, 0, 0, false, linkWb},
    {"wb-membrane", 18, "lanes", nullptr, nullptr, 0, 0, false, linkWbMembrane},
    {"ivis", 6, "groups", "groupNames", "animals", 1, 5, true, linkIvis},
    {"longitudinal", 10, "groups", "names", "n", 3, 300, true, linkLongitudinal},
    {"exvivo", 8, "groups", "groupNames", "replicates", 3, 25, true, linkExvivo},
    {"histology", 8, "groups", "groupNames", "cohortN", 3, 30, true, linkHistology},
    {"survival", 12, "groups", "names", "n", 3, 10000, true, linkSurvival},
    {"colony", 6, "wells", "names", nullptr, 0, 0, false, linkColony},
    {"scratch", 8, nullptr, nullptr, nullptr, 0, 0, false, linkScratch},
    {"transwell", 8, "groups", "names", nullptr, 0, 0, false, linkTranswell},
    {"immunofluorescence", 16, nullptr, nullptr, nullptr, 0, 0, false, linkImmunofluorescence},
    {"fluorstain", 8, "groups", "groupNames", nullptr, 0, 0, false, linkFluorstain},
    {"incucyte", 6, "groups", "groupNames", nullptr, 0, 0, false, linkIncucyte},
    {"mihc", 4, "groups", "groupNames", nullptr, 0, 0, false, linkMihc},
    {"confocal-z", 3, "groups", "groupNames", nullptr, 0, 0, false, linkConfocal},
    {"tme-deconv", 4, "groups", "groupNames", nullptr, 0, 0, false, linkTmeDeconv},
    {"lcms", 4, "groups", "groupNames", nullptr, 0, 0, false, linkLcms},
    {"luminex", 4, "groups", "groupNames", nullptr, 0, 0, false, linkLuminex},
    {"northern", 6, "groups", "groupNames", nullptr, 0, 0, false, linkNorthern},
    {"organoid", 5, "groups", "groupNames", nullptr, 0, 0, false, linkOrganoid},
    {"elispot", 5, "groups", "groupNames", nullptr, 0, 0, false, linkElispot},
    {"virology", 4, "groups", "groupNames", nullptr, 0, 0, false, linkVirology},
    {"autophagy", 4, "groups", "groupNames", nullptr, 0, 0, false, linkAutophagy},
    {"pdx", 4, "groups", "groupNames", "animals", 5, 12, true, linkPdx},
    {"pet-mri", 4, "groups", "groupNames", "animals", 3, 8, true, linkPetMri},
    {"gait-pain", 4, "groups", "groupNames", "animals", 6, 15, true, linkGaitPain},
    {"toxicology", 4, "groups", "groupNames", "animals", 5, 12, true, linkToxicology},
};

const LinkRule* ruleFor(std::string_view moduleId) {
  for (const LinkRule& r : kRules) {
    if (r.module == moduleId) return &r;
  }
  return nullptr;
}

std::string moduleOf(const Slot& slot) {
  const json& id = fieldOf(slot.content.spec, "moduleId");
  return id.is_string() ? id.get<std::string>() : std::string();
}

json objectOr(const json& record, const char* key) {
  const json& v = fieldOf(record, key);
  return v.is_object() ? v : json::object();
}

}  // namespace

bool hasDesignLink(std::string_view moduleId) { return ruleFor(moduleId) != nullptr; }

LinkOutcome linkDesign(const Plan& plan) {
  LinkOutcome outcome{plan, {}};
  const DesignConditions& c = plan.conditions;
  const Design design{c.groups, c.effect, c.cohortCode.value_or(""), c.animalsPerGroup};
  const int designGroups = static_cast<int>(design.names.size());
  for (Slot& slot : outcome.plan.slots) {
    if (slot.content.kind == SlotKind::empty) continue;
    LinkReportEntry entry{slot.id, slot.title, {}};
    const LinkRule* rule = slot.content.kind == SlotKind::sim ? ruleFor(moduleOf(slot)) : nullptr;
    if (slot.content.kind != SlotKind::sim) {
      entry.text = kMeasuredText;
    } else if (rule == nullptr) {
      entry.text = kNoLinkText;
    } else {
      json& spec = slot.content.spec;
      const json params = objectOr(spec, "params");
      const json style = objectOr(spec, "style");
      Link link{params, style, design, std::min(rule->high, designGroups)};
      const Refusal refusal = rule->write(link);
      if (refusal) {
        entry.text = *refusal;
      } else {
        if (rule->countKey != nullptr) link.out[rule->countKey] = link.groups;
        if (rule->namesKey != nullptr) link.out[rule->namesKey] = link.names();
        if (rule->cohort) link.out["cohortCode"] = design.cohortCode;
        if (rule->animalsKey != nullptr && design.animals) {
          link.out[rule->animalsKey] = std::clamp(*design.animals, rule->animalsLow, rule->animalsHigh);
        }
        json newParams = params;
        newParams.update(link.out);
        spec["params"] = std::move(newParams);
        if (!link.outStyle.empty()) {
          json newStyle = style;
          newStyle.update(link.outStyle);
          spec["style"] = std::move(newStyle);
        }
        entry.text = "已按 " + std::to_string(designGroups) + " 组的设计改写分组和效应";
        if (rule->cohort && !design.cohortCode.empty()) entry.text += "（共享队列 " + design.cohortCode + "）";
      }
    }
    outcome.report.push_back(std::move(entry));
  }
  return outcome;
}

int linkableCount(const Plan& plan) {
  int n = 0;
  for (const Slot& slot : plan.slots) {
    if (slot.content.kind == SlotKind::sim && hasDesignLink(moduleOf(slot))) ++n;
  }
  return n;
}

json toJson(const LinkReportEntry& entry) {
  return {{"id", entry.id}, {"title", entry.title}, {"text", entry.text}};
}

}  // namespace tsy::board
