// Test choice depends only on the data kind, the pairing and the number of groups; the shape
// chosen for simulation never changes it.
#include "engine/schema/test_choice.h"

#include <algorithm>
#include <array>

namespace tsy::stats {
namespace {

// Values follow the member order of DataKind, the four flags being integer, bounded, exact and
// ratio: "count" reads as whole-numbered, unbounded, without exact moments, on a ratio scale. The
// views point at string literals, so copies of a row stay valid.
constexpr std::array<DataKind, 6> kKinds = {{
    {"continuous", "一般连续量", "sd", false, false, true, false, "差值、评分变化"},
    {"positive", "正值连续量", "cv", false, false, true, true, "浓度、体积、荧光强度、相对表达量"},
    {"percent", "百分比或有界连续量", "sd", false, true, true, false, "阳性率、闭合率、存活率"},
    {"count", "计数", "dispersion", true, false, false, true, "集落数、每视野细胞数"},
    {"score", "有界评分", "sd", true, true, false, false, "病理评分 0–4"},
    {"composition", "组成型", "sigma", false, false, false, false, "细胞周期各期、流式四象限"},
}};

constexpr std::array<TestOption, 9> kTests = {{
    {"auto", "按设计自动选"},
    {"welch", "Welch t 检验"},
    {"student", "Student t 检验"},
    {"mannwhitney", "Mann–Whitney U 检验"},
    {"pairedt", "配对 t 检验"},
    {"wilcoxon", "Wilcoxon 符号秩检验"},
    {"anova", "单因素方差分析 + 两两 t（Holm）"},
    {"kruskal", "Kruskal–Wallis + Dunn（Holm）"},
    {"none", "不做检验"},
}};

// The search result is dereferenced directly, so the id must be in kTests. testOptions passes only
// literals from that table; renaming an id there means renaming it here too.
TestOption test(std::string_view id) {
  return *std::find_if(kTests.begin(), kTests.end(), [&](const TestOption& t) { return t.id == id; });
}

bool isPairedTest(std::string_view id) { return id == "pairedt" || id == "wilcoxon"; }

}  // namespace

std::span<const DataKind> dataKinds() { return kKinds; }

const DataKind* findDataKind(std::string_view id) {
  const auto it = std::find_if(kKinds.begin(), kKinds.end(), [&](const DataKind& k) { return k.id == id; });
  return it == kKinds.end() ? nullptr : &*it;
}

std::span<const TestOption> allTestOptions() { return kTests; }

// Order carries meaning: chooseTest takes the first entry as the automatic choice. Pairing matters
// only at exactly two groups, and a kind other than "score" or "composition" gets the standard
// order, even if it is unknown.
std::vector<TestOption> testOptions(std::string_view kind, std::size_t groupCount, bool paired) {
  std::vector<TestOption> options;
  if (kind == "composition" || groupCount < 2) return options;
  if (groupCount == 2 && paired) {
    options = {test("pairedt"), test("wilcoxon")};
  } else if (groupCount == 2) {
    options = {test("welch"), test("student"), test("mannwhitney")};
  } else {
    options = {test("anova"), test("kruskal")};
  }
  // Rotating through reverse iterators moves the last entry to the front and keeps the rest in
  // order: welch, student, mannwhitney becomes mannwhitney, welch, student.
  if (kind == "score") std::rotate(options.rbegin(), options.rbegin() + 1, options.rend());  // rank test leads
  return options;
}

std::optional<TestOption> chooseTest(std::string_view kind, std::size_t groupCount, bool paired,
                                     std::string_view strategy) {
  const std::vector<TestOption> options = testOptions(kind, groupCount, paired);
  if (options.empty()) return std::nullopt;
  // The fallback applies only if testOptions stops offering the wanted id; at present each id
  // requested below is in the matching list.
  const auto pick = [&](std::string_view id, const TestOption& fallback) {
    const auto it = std::find_if(options.begin(), options.end(), [&](const TestOption& t) { return t.id == id; });
    return it == options.end() ? fallback : *it;
  };
  if (strategy == "parametric") {
    return pick(groupCount > 2 ? "anova" : paired ? "pairedt" : "welch", options.front());
  }
  if (strategy == "nonparametric") {
    return pick(groupCount > 2 ? "kruskal" : paired ? "wilcoxon" : "mannwhitney", options.back());
  }
  return options.front();
}

// The first matching reason wins, so order matters: anova on two paired groups reports the
// pairing, not the group count.
std::string unsuitableReason(std::string_view testId, std::string_view kind, std::size_t groupCount, bool paired) {
  if (testId == "auto" || testId == "none") return {};
  const std::vector<TestOption> options = testOptions(kind, groupCount, paired);
  if (std::any_of(options.begin(), options.end(), [&](const TestOption& t) { return t.id == testId; })) return {};
  if (kind == "composition") return "组成型数据的各成分互相牵制，逐成分检验不成立";
  if (paired && !isPairedTest(testId)) return "配对设计用配对检验";
  if (groupCount <= 2) return "两组设计";
  return "三组以上用方差分析或秩和检验";
}

// "auto" and "none" survive every design, because unsuitableReason returns an empty string for
// them.
std::string keepSuitableTest(std::string_view testId, std::string_view kind, std::size_t groupCount, bool paired) {
  const bool known = std::any_of(kTests.begin(), kTests.end(), [&](const TestOption& t) { return t.id == testId; });
  if (!known || !unsuitableReason(testId, kind, groupCount, paired).empty()) return "auto";
  return std::string(testId);
}

}  // namespace tsy::stats
