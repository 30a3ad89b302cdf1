// The statistical chart module: generation (streams, pairing, pins, shapes, exact moments, counts,
// compositions), numeric layers, result tables against an R recomputation, and the data sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/catalogue/catalogue.h"
#include "engine/provenance/digests.h"
#include "engine/schema/module_rules.h"
#include "engine/text/number_text.h"
#include "modules/stats/generate.h"
#include "modules/stats/sampling.h"
#include "modules/stats/sheet.h"
#include "modules/stats/tables.h"
#include "render/labels/text_labeller.h"
#include "stats/p_text.h"

namespace tsy::statchart {
namespace {

using nlohmann::json;

// The result is dereferenced at once, so the module must be present under the id "stats".
const ModuleMeta& meta() { return *findModuleMeta("stats"); }
// The pinned numbers in these tests rest on this seed and version string. The seed equals the
// default of spec(), so a lock recorded there points at this stream.
const RandomStream kStream("ST-2026-0001", "stats", "0.1.0");

// An unknown id gives an empty object instead of a failure, and the test would then run on
// whatever normalisation fills in.
json presetParams(const std::string& id) {
  for (const Preset& p : meta().presets) {
    if (p.id == id) return p.params;
  }
  return json::object();
}

// Fills partial parameters through the module's own schemas and rules, so a test need only name
// the fields it cares about. The seed matters for locked groups, which record it as lockedSeed.
SpecValues spec(const json& params, const json& style = json::object(), const std::string& seed = "ST-2026-0001") {
  return normalizeSpecValues(meta().paramSchema, meta().styleSchema, meta().rules, seed, params, style, nullptr);
}

// Normalises and generates in one step. Tests that also need the style, or that change parameters
// after normalisation, call spec and generate themselves.
std::shared_ptr<const StatsData> generated(const json& params, const RandomStream& stream = kStream) {
  return generate(spec(params).params, stream);
}

double meanOf(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The sample sd with divisor n - 1, so it needs at least two values: {1, 3} has mean 2 and squares
// summing to 2, which gives sqrt(2 / 1) = 1.414.
double sdOf(const std::vector<double>& v) {
  const double m = meanOf(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / static_cast<double>(v.size() - 1));
}

// The reference points into the caller's vector, which must outlive it. A missing id throws, so
// the test fails with the id in the message.
const ResultTable& tableById(const std::vector<ResultTable>& tables, const std::string& id) {
  for (const ResultTable& t : tables) {
    if (t.id == id) return t;
  }
  throw std::runtime_error("no table " + id);
}

// The values of the data table, one list per group in order of appearance.
std::vector<std::vector<double>> exportedValues(const ResultTable& data) {
  std::vector<std::vector<double>> out;
  std::string group;
  for (const json& row : data.rows) {
    // A new list starts when the group name changes from one row to the next. Neighbouring groups
    // of the same name would run together, so the presets used here need distinct names.
    if (out.empty() || row["group"] != group) {
      out.emplace_back();
      group = row["group"];
    }
    out.back().push_back(row["value"].get<double>());
  }
  return out;
}

// Checks repeatability between two runs first, then against stored numbers, so a change that is
// consistent within one build is caught as well.
TEST(StatsModule, GenerationIsReproducibleAndPinned) {
  const auto a = generated(presetParams("default"));
  const auto b = generated(presetParams("default"));
  ASSERT_EQ(a->groups.size(), 3u);
  for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(a->groups[g].values, b->groups[g].values);
  EXPECT_EQ(a->groups[0].values, (std::vector<double>{0.99, 1.11, 0.96, 0.84, 1.19, 1.01}));
  // Any change to these numbers needs a new algorithm version for the module.
  EXPECT_EQ(numericHash(numeric(*a)), "f4ff20cc3a9410a468729bdba2a76afcec0e95d52d3d375c30ebf31e3c430345");
  const std::vector<NumericLayer> layers = numeric(*a);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].name, "group-sizes");
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(layers[0].data), (std::vector<std::int32_t>{6, 6, 6}));
  EXPECT_EQ(layers[1].name, "values");
  EXPECT_EQ(layers[1].shape, std::vector<std::int64_t>{18});
  // The groups lie end to end in one flat layer of 3 x 6 = 18 values, so index 6 is the first
  // value of the second group.
  EXPECT_EQ(std::get<std::vector<double>>(layers[1].data)[6], 1.56);
}

// A locked group draws from the seed stored with it and not from the stream passed in, so only its
// neighbours change.
TEST(StatsModule, ANewSeedMovesUnlockedGroupsOnly) {
  json params = spec(presetParams("default")).params;
  params["groups"][1]["locked"] = true;
  params = spec(params).params;  // records the seed the group was locked under
  ASSERT_EQ(params["groups"][1]["lockedSeed"], "ST-2026-0001");
  const auto first = generate(params, kStream);
  // The same normalised parameters go to a stream with another seed; lockedSeed still names the
  // first one, which keeps group 1 in place.
  const auto second = generate(params, RandomStream("ST-2026-0002", "stats", "0.1.0"));
  EXPECT_NE(first->groups[0].values, second->groups[0].values);
  EXPECT_EQ(first->groups[1].values, second->groups[1].values);
  EXPECT_NE(first->groups[2].values, second->groups[2].values);
}

// Values at the same index belong to the same subject, so the Pearson correlation across the two
// groups shows how much of the subject effect they share.
TEST(StatsModule, PairingSharesSubjectEffects) {
  const auto correlation = [](double rho) {
    json params = presetParams("paired");
    params["correlation"] = rho;
    // With 400 pairs the standard error of a zero correlation is about 1 / sqrt(400) = 0.05, so
    // the limit of 0.15 below is three standard errors.
    for (json& g : params["groups"]) g["n"] = 400;
    const auto data = generated(params);
    const std::vector<double>& x = data->groups[0].values;
    const std::vector<double>& y = data->groups[1].values;
    const double mx = meanOf(x), my = meanOf(y);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      sxy += (x[i] - mx) * (y[i] - my);
      sxx += (x[i] - mx) * (x[i] - mx);
      syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
  };
  EXPECT_GT(correlation(0.95), 0.9);
  EXPECT_LT(std::fabs(correlation(0)), 0.15);
}

// Exact mode hits the set mean and sd at the display precision.
TEST(StatsModule, ExactModeHitsTheSetMoments) {
  struct Case {
    const char* kind;
    int n;
    double mean;
    double spread;  // sd, or cv for positive data
    int decimals;
  };
  const Case cases[] = {
      {"continuous", 6, 10, 2, 1}, {"continuous", 30, -4.2, 0.7, 2}, {"positive", 8, 3, 20, 2},
      {"percent", 10, 40, 8, 1},   {"percent", 300, 12, 5, 1},       {"continuous", 1, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " n " + std::to_string(c.n));
    // Each group carries the number as both sd and cv, because the data kind decides which one
    // counts. For positive data it is a cv in percent: mean 3 and cv 20 ask for an sd of 0.6.
    json group = {{"n", c.n}, {"mean", c.mean}, {"sd", c.spread}, {"cv", c.spread}};
    const auto data = generated({{"dataType", c.kind}, {"mode", "exact"}, {"decimals", c.decimals},
                                 {"groups", {group, group}}});
    const SampledGroup& g = data->groups[0];
    EXPECT_FALSE(g.exactMissed);
    double sum = 0;
    for (double v : g.values) sum += v;
    // Stricter than the check of the mean: 300 values of mean 12 must add up to 3600.0 at one
    // decimal, which holds the mean to about 0.05 / 300 = 0.00017.
    EXPECT_EQ(fixedText(sum, c.decimals), fixedText(c.mean * c.n, c.decimals));
    EXPECT_EQ(fixedText(meanOf(g.values), c.decimals), fixedText(c.mean, c.decimals));
    // A single value has no sample sd; sdOf would divide by zero.
    if (c.n > 1) {
      const double targetSd = std::string(c.kind) == "positive" ? c.spread / 100 * c.mean : c.spread;
      EXPECT_EQ(fixedText(sdOf(g.values), c.decimals), fixedText(targetSd, c.decimals));
    }
  }
}

// The pins 9, 9.1, 9.2, 9.3 and 9.4 add up to 46, so a mean of exactly 10 over six values needs 14
// from the only free one. The sd then follows as sqrt(19.3 / 5) = 1.96 and cannot be chosen as
// well, hence exactMissed.
TEST(StatsModule, ExactModeWithFivePinsReachesOnlyTheMean) {
  json pins = json::array();
  for (int i = 0; i < 5; ++i) pins.push_back({{"i", i}, {"v", 9 + 0.1 * i}, {"manual", true}});
  const auto data = generated({{"dataType", "continuous"}, {"mode", "exact"}, {"decimals", 1},
                               {"groups", {{{"n", 6}, {"mean", 10}, {"sd", 2}, {"pins", pins}}, {{"n", 6}}}}});
  const SampledGroup& g = data->groups[0];
  EXPECT_TRUE(g.exactMissed);
  EXPECT_EQ(fixedText(meanOf(g.values), 1), "10.0");
  EXPECT_EQ(g.values[0], 9);
  EXPECT_EQ(g.state[4], ValueState::Manual);
  // The one value without a pin takes up the correction and still counts as free, not as edited.
  EXPECT_EQ(g.state[5], ValueState::Free);
}

TEST(StatsModule, PinsReplaceValuesOrAreDroppedWithANote) {
  // One pin for each outcome: manual and locked, manual alone, neither flag set, and a value
  // outside the domain of positive data. The third, with manual false and no locked flag, is
  // expected to end up Locked.
  const json pins = {{{"i", 0}, {"v", 2.5}, {"manual", true}, {"locked", true}},
                     {{"i", 1}, {"v", 1.25}, {"manual", true}},
                     {{"i", 2}, {"v", 3}, {"manual", false}},
                     {{"i", 3}, {"v", -1}, {"manual", true}}};
  json params = spec({{"groups", {{{"name", "对照"}, {"n", 5}, {"pins", pins}}, {}}}}).params;
  // Added after normalisation, so that generate itself meets an index beyond the five values.
  params["groups"][0]["pins"].push_back({{"i", 7}, {"v", 1}, {"manual", false}, {"locked", true}, {"was", 1}});
  const auto data = generate(params, kStream);
  const SampledGroup& g = data->groups[0];
  EXPECT_EQ(g.values[0], 2.5);
  EXPECT_EQ(g.values[1], 1.25);
  EXPECT_EQ(g.values[2], 3);
  // A rejected pin leaves the drawn value in place and its state Free.
  EXPECT_NE(g.values[3], -1);
  EXPECT_EQ(g.state, (std::vector<ValueState>{ValueState::Both, ValueState::Manual, ValueState::Locked,
                                              ValueState::Free, ValueState::Free}));
  // Pins count from 0 but the notes count from 1, so i = 3 and i = 7 are reported as points 4 and
  // 8.
  EXPECT_EQ(data->notes, (std::vector<std::string>{"「对照」第 4 个点的固定值 -1 必须大于 0（正值连续量），已忽略",
                                                   "「对照」第 8 个点的固定值超出了样本数，已忽略"}));
}

// The dispersion is variance over mean, so the ratio sd * sd / mean is compared directly with the
// value set: 1 for Poisson, 3 for the wider counts.
TEST(StatsModule, CountsAreWholeAndFollowTheirDispersion) {
  const auto poisson = generated({{"dataType", "count"}, {"groups", {{{"n", 3000}, {"mean", 7}, {"dispersion", 1}},
                                                                     {{"n", 20}, {"mean", 0}}}}});
  const std::vector<double>& v = poisson->groups[0].values;
  for (double x : v) {
    ASSERT_GE(x, 0);
    ASSERT_EQ(x, std::floor(x));
  }
  // The standard error here is sqrt(7 / 3000) = 0.048, so the tolerance is about four of them; a
  // smaller n would need a wider one.
  EXPECT_NEAR(meanOf(v), 7, 0.2);
  EXPECT_NEAR(sdOf(v) * sdOf(v) / meanOf(v), 1, 0.1);
  // A mean of zero is a valid input and gives all zeros rather than an error or NaN.
  EXPECT_EQ(poisson->groups[1].values, std::vector<double>(20, 0));
  const auto spread = generated({{"dataType", "count"}, {"groups", {{{"n", 3000}, {"mean", 20}, {"dispersion", 3}}, {}}}});
  const std::vector<double>& w = spread->groups[0].values;
  EXPECT_NEAR(meanOf(w), 20, 0.5);
  EXPECT_NEAR(sdOf(w) * sdOf(w) / meanOf(w), 3, 0.3);
}

TEST(StatsModule, QuantilesAtTheEdges) {
  struct Case {
    // The fields follow the argument order of betaQuantile, with the expected value last.
    double u, m, s, lo, hi, expected;
  };
  const Case beta[] = {
      {0.3, 0, 5, 0, 100, 0},     {0.3, 100, 5, 0, 100, 100},  // mean at an end
      {0.3, 40, 0, 0, 100, 40},   // no spread
      {0.3, 50, 60, 0, 100, 0},   {0.7, 50, 60, 0, 100, 100},  // too wide for a beta: mass at the ends
      {0.5, 50, 10, 0, 100, 50},  // symmetric beta: the median is the mean
  };
  // The probability and sd are printed on failure because the loop has no trace of its own.
  for (const Case& c : beta) EXPECT_NEAR(betaQuantile(c.u, c.m, c.s, c.lo, c.hi), c.expected, 1e-9) << c.u << " " << c.s;
  EXPECT_EQ(countQuantile(0.5, 0, 2), 0);
  // F(0) = exp(-5) = 0.0067 already exceeds 0.0001, so the smallest count is the answer.
  EXPECT_EQ(countQuantile(0.0001, 5, 1), 0);
  // Poisson(5) (scipy.stats.poisson): F(4) = 0.44049, F(5) = 0.61596, ppf(1 - 1e-12) = 27
  EXPECT_EQ(countQuantile(0.5, 5, 1), 5);
  // This line and the next stand on either side of the step at F(4) = 0.44049: 0.44 is still
  // covered by 4, while 0.4405 needs 5.
  EXPECT_EQ(countQuantile(0.44, 5, 1), 4);
  EXPECT_EQ(countQuantile(0.4405, 5, 1), 5);
  // Far in the upper tail, where a search that stopped too early would return a smaller count.
  EXPECT_EQ(countQuantile(1 - 1e-12, 5, 1), 27);
}

TEST(StatsModule, ShapesKeepTheSetMeanAndSd) {
  // mpmath: sqrt(1.8984 - 1.0496 E[tanh(2.5 Z)^2]) (modules/stats/reference/bimodal_divisor.py)
  EXPECT_NEAR(bimodalDivisor(), 1.0790218518781006, 1e-14);
  // The shapes may differ only in form: with 10000 values and sd 2 the standard error of the mean
  // is 0.02, so the limit of 0.06 is three of them.
  for (const char* shape : {"auto", "skewed", "heavy", "bimodal"}) {
    SCOPED_TRACE(shape);
    const auto data = generated({{"dataType", "continuous"}, {"distShape", shape}, {"decimals", 4},
                                 {"groups", {{{"n", 10000}, {"mean", 10}, {"sd", 2}}, {}}}});
    const std::vector<double>& v = data->groups[0].values;
    EXPECT_NEAR(meanOf(v), 10, 0.06);
    EXPECT_NEAR(sdOf(v), 2, 0.06);
  }
  // No data type is named, so the default kind applies; the spread is given as a cv, and 30
  // percent of 5 is an sd of 1.5.
  const auto skewed = generated({{"distShape", "skewed"}, {"decimals", 4},
                                 {"groups", {{{"n", 10000}, {"mean", 5}, {"cv", 30}}, {}}}});
  const std::vector<double>& s = skewed->groups[0].values;
  EXPECT_NEAR(meanOf(s), 5, 0.1);
  // A right skew puts the median below the mean.
  std::vector<double> sorted = s;
  std::sort(sorted.begin(), sorted.end());
  // A log-normal with mean 5 and cv 0.3 has its median at 5 / sqrt(1.09) = 4.79, so 4.9 separates
  // it from a symmetric shape centred on 5. Index 5000 is the upper of the two middle values.
  EXPECT_LT(sorted[5000], 4.9);
}

TEST(StatsModule, LargeBoundedGroupsStayInsideTheirRange) {
  // Both means lie close to an end of 0 to 100, one in a group of 5000 and one in a group of 150,
  // so a tail running past the range would show here.
  const auto data = generated({{"dataType", "percent"}, {"decimals", 1},
                               {"groups", {{{"n", 5000}, {"mean", 12}, {"sd", 6}}, {{"n", 150}, {"mean", 97}, {"sd", 2}}}}});
  for (const SampledGroup& g : data->groups) {
    for (double v : g.values) {
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 100);
    }
  }
  // Staying inside the range must not come from piling values up at the ends, which would shift
  // the mean and sd checked here.
  EXPECT_NEAR(meanOf(data->groups[0].values), 12, 0.25);
  EXPECT_NEAR(sdOf(data->groups[0].values), 6, 0.25);
  const auto score = generated({{"dataType", "score"}, {"lower", 0}, {"upper", 4},
                                {"groups", {{{"n", 1000}, {"mean", 2}, {"sd", 1}}, {}}}});
  for (double v : score->groups[0].values) {
    // Scores are whole numbers within their own limits, here 0 to 4, so rounding must not push a
    // value over either end.
    ASSERT_EQ(v, std::floor(v));
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 4);
  }
}

TEST(StatsModule, CompositionsSumToExactlyOneHundred) {
  json params = presetParams("cycle");
  params["groups"][0]["n"] = 60;
  const auto data = generated(params);
  ASSERT_EQ(data->groups[0].parts.size(), 3u);
  // Composition groups fill parts, one list per component, and leave values empty; code that walks
  // values sees nothing for them.
  EXPECT_TRUE(data->groups[0].values.empty());
  for (const SampledGroup& g : data->groups) {
    for (std::size_t r = 0; r < g.parts[0].size(); ++r) {
      double tenths = 0;
      // Shares have one decimal, and adding such numbers in binary can miss 100 by a hair.
      // Counting each share in whole tenths makes the test exact: 1000 tenths are 100 percent.
      for (const std::vector<double>& component : g.parts) tenths += roundHalfUp(component[r] * 10);
      ASSERT_EQ(tenths, 1000);
    }
  }
  const std::vector<ResultTable> tables = statchart::tables(*data, nullptr, spec(params).style);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].id, "data");
  // The components start at column 2, after group and replicate.
  EXPECT_EQ(tables[0].columns[2].label, "G0/G1");
  EXPECT_EQ(tables[0].rows[0]["sum"], 100);
  EXPECT_EQ(tables[1].id, "summary");
  EXPECT_EQ(tables[1].note, "各成分均值与标准差（单次重复总和恒为 100，不做逐成分检验）。");
  // After group and n, the summary columns run in pairs of mean and SD: index 3 is the SD of the
  // first component and index 4 the mean of the second.
  EXPECT_EQ(tables[1].columns[3].label, "G0/G1 标准差");
  EXPECT_EQ(tables[1].columns[4].key, "m1");
  EXPECT_EQ(*tables[1].columns[4].digits, 2);
  const std::vector<NumericLayer> layers = numeric(*data);
  // One flat layer holds all shares: 60 replicates in the enlarged group and 3 in the others
  // together, times 3 components, make 189 numbers.
  EXPECT_EQ(layers[1].shape, std::vector<std::int64_t>{(60 + 3) * 3});
}

// An English figure's tables name groups as the figure does and use English fixed texts;
// without wording the Chinese tables stay as they were.
TEST(StatsModule, EnglishTablesNameGroupsAsTheFigure) {
  const SpecValues v = spec(presetParams("default"));
  const auto data = generate(v.params, kStream);
  TextLabeller en(TextSettings{Language::En}, labellerWordMap({}));
  const std::vector<ResultTable> english = statchart::tables(*data, nullptr, v.style, &en);
  const std::vector<ResultTable> chinese = statchart::tables(*data, nullptr, v.style);
  ASSERT_EQ(english.size(), 4u);
  EXPECT_EQ(english[0].rows[0]["group"], "Control");
  // Only the wording may differ between the two sets; the numbers come from the same data.
  EXPECT_EQ(english[0].rows[0]["value"], chinese[0].rows[0]["value"]);
  EXPECT_EQ(english[1].title, "Group summary");
  EXPECT_EQ(english[1].columns[5].label, "95% CI lower");
  EXPECT_EQ(english[1].rows[2]["group"], "High dose");
  EXPECT_EQ(english[3].title, "Pairwise comparisons");
  EXPECT_EQ(english[3].rows[0]["pair"], "Control vs Low dose");
  EXPECT_EQ(chinese[3].rows[0]["pair"], "对照 对 低剂量");
  EXPECT_EQ(english[2].rows[0]["method"], "One-way ANOVA + pairwise t (Holm)");
  EXPECT_EQ(english[2].rows[0]["remark"], "Used on the figure");
  EXPECT_EQ(chinese[2].rows[0]["remark"], "当前图上采用");
  EXPECT_EQ(statchart::sheet(*data, nullptr, &en)["columns"][1]["label"], "Low dose");
}

// The tests table recomputed from the exported data table with R (reference/tests_reference.R).
TEST(StatsModule, TestsMatchRecomputation) {
  struct Row {
    double statistic;
    double p;
  };
  struct Case {
    const char* preset;
    std::vector<std::vector<double>> data;
    std::vector<Row> tests;  // in the order of the tests table
  };
  // Two rows can be checked by hand. The default groups do not overlap, so their rank sums are 21,
  // 57 and 93 and H = 12 / 342 * 2056.5 - 57 = 15.158. All ten paired differences have the same
  // sign, so W is 0 and the exact two-sided p is 2 / 2^10 = 0.001953125.
  const Case cases[] = {
      {"default",
       {{0.99, 1.11, 0.96, 0.84, 1.19, 1.01}, {1.56, 1.81, 1.39, 1.55, 1.65, 2.1}, {3.62, 2.7, 2.65, 3.27, 3.01, 2.83}},
       {{86.139782957208027, 5.9842053415593937e-09}, {15.15789473684211, 0.00051109893883943}}},
      {"two",
       {{1.2, 1.9, 1, 0.1, 2.4, 1.3, 1.1, 0.4}, {-1.4, -0.5, -2.1, -1.4, -1.1, 0.4, -1.8, -1.4}},
       {{6.1183590262324268, 2.7023896311751079e-05}, {6.1183590262324268, 2.6580654660812383e-05},
        {62.5, 0.001565402258002551}}},
      {"paired",
       {{85.2, 103.4, 100.2, 79.5, 121.5, 66.8, 63.9, 87.9, 97.1, 98.1},
        {54.7, 67.6, 61.4, 59.2, 69.6, 51.8, 38.1, 63, 61.9, 61.2}},
       {{9.4269750508711265, 5.8346180252141431e-06}, {0, 0.001953125}}},  // W = min(V, 55 - V)
      {"score",
       {{0, 1, 0, 0, 1, 0, 0, 0}, {2, 3, 2, 2, 3, 4}, {2, 1, 1, 2, 1, 1}},
       {{27.613513513513549, 4.5694933548169974e-06}, {15.32472423997848, 0.00047019543996094644}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    const SpecValues v = spec(presetParams(c.preset));
    const auto data = generate(v.params, kStream);
    const std::vector<ResultTable> tables = statchart::tables(*data, nullptr, v.style);
    // Checked before the statistics and with an assertion, so that a changed draw stops the test
    // here instead of showing up as a wrong test result.
    ASSERT_EQ(exportedValues(tableById(tables, "data")), c.data);
    const ResultTable& tests = tableById(tables, "tests");
    ASSERT_EQ(tests.rows.size(), c.tests.size());
    for (std::size_t i = 0; i < c.tests.size(); ++i) {
      const json& row = tests.rows[i];
      // The tolerance is relative for statistics above 1 and absolute below; a purely relative one
      // would be zero for W = 0.
      EXPECT_NEAR(row["statistic"].get<double>(), c.tests[i].statistic, 1e-12 * std::max(1.0, c.tests[i].statistic));
      // The table holds p as display text, so the reference value goes through the same formatter
      // before the comparison.
      EXPECT_EQ(row["p"], stats::formatP(c.tests[i].p)) << row["method"];
    }
  }
  // Pairwise t on the pooled mean square, unadjusted, for the default preset.
  const SpecValues v = spec(presetParams("default"));
  const auto data = generate(v.params, kStream);
  // The run asks for Holm adjustment, yet the field p of each pair is expected to hold the
  // unadjusted value.
  const stats::TestRun run = stats::runTest("anova", data->analysisSet, stats::comparisonPairs(3, 0, "all"),
                                            stats::AdjustMethod::holm);
  ASSERT_EQ(run.pairwise.pairs.size(), 3u);
  const double raw[] = {0.00068766893241619439, 1.631461313026863e-09, 3.3772592706483597e-07};
  // The p values run from about 1e-9 to 7e-4, so the ratio is tested; one absolute limit could not
  // suit them all.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(run.pairwise.pairs[i].p / raw[i], 1, 1e-9);
}

TEST(StatsModule, DataTableComparesWithTheBaseline) {
  const json base = spec(presetParams("default")).params;
  json now = base;
  // The first pin edits 0.99 to 1.5 and the second holds a value without the manual flag, so one
  // row appears as edited and the other as locked.
  now["groups"][0]["pins"] = {{{"i", 0}, {"v", 1.5}, {"manual", true}, {"was", 0.99}},
                              {{"i", 1}, {"v", 1.11}, {"manual", false}}};
  now = spec(now).params;
  const auto baseline = generate(base, kStream);
  // The current data use another seed than the baseline, so the baseline column must come from the
  // saved data set and cannot match by accident of an equal draw.
  const auto data = generate(now, RandomStream("ST-2026-0009", "stats", "0.1.0"));
  const ResultTable table = statchart::tables(*data, baseline.get(), json::object())[0];
  EXPECT_EQ(table.note, "含存为基线时的对照值；手动修改与锁定的单元格已分列标明。");
  EXPECT_EQ(table.rows[0]["value"], 1.5);
  EXPECT_EQ(table.rows[0]["baseline"], 0.99);
  // 1.5 - 0.99 is not exactly 0.51 in binary; the equality holds because the table rounds the
  // difference to display steps.
  EXPECT_EQ(table.rows[0]["delta"], 0.51);
  EXPECT_EQ(table.rows[0]["manual"], "是");
  EXPECT_EQ(table.rows[1]["locked"], "是");
  EXPECT_EQ(table.rows[2]["manual"], "");
  // Marks exist only for the two pinned rows, in row order.
  ASSERT_EQ(table.marks.size(), 2u);
  EXPECT_EQ(table.marks[0].mark, "manual");
  EXPECT_EQ(table.marks[1].mark, "locked");
  EXPECT_EQ(table.marks[1].key, "value");

  // Without a baseline the columns remain, but their cells are null and the note no longer
  // mentions the comparison.
  const ResultTable alone = statchart::tables(*data, nullptr, json::object())[0];
  EXPECT_EQ(alone.note, "手动修改与锁定的数值已分列标明。");
  EXPECT_TRUE(alone.rows[0]["baseline"].is_null());
  EXPECT_TRUE(alone.rows[0]["delta"].is_null());
}

TEST(StatsModule, SheetIsEditableUpToFiveHundredValues) {
  const json base = spec(presetParams("default")).params;
  json now = base;
  now["unit"] = "AU";
  now["groups"][1]["pins"] = {{{"i", 2}, {"v", 2}, {"manual", true}, {"locked", true}}};
  const auto baseline = generate(base, kStream);
  // Drawn from the same seed as the baseline, so the pin is the only cause of a changed value.
  const auto data = generated(now);
  const json s = sheet(*data, baseline.get());
  EXPECT_EQ(s["title"], "相对表达量（AU）");
  EXPECT_EQ(s["decimals"], 2);
  EXPECT_EQ(s["step"], 0.01);
  EXPECT_FALSE(s.contains("readOnly"));
  ASSERT_EQ(s["columns"].size(), 3u);
  EXPECT_EQ(s["columns"][1]["label"], "低剂量");
  EXPECT_EQ(s["columns"][1]["group"], 1);
  // 1.39 is the third value of the second group in the pinned default data, and the two flags of
  // the pin combine into "both".
  EXPECT_EQ(s["columns"][1]["cells"][2], json({{"value", 2}, {"baseline", 1.39}, {"state", "both"}}));
  EXPECT_EQ(s["columns"][1]["cells"][0]["state"], "normal");

  json large = now;
  // The other two groups have 6 values each, so the total is 490 + 12 = 502, just over the limit.
  large["groups"][0]["n"] = 490;
  const json closed = sheet(*generated(large), nullptr);
  EXPECT_EQ(closed["readOnly"], "总样本量超过 500 时关闭逐格编辑，完整数据见结果表与导出文件");
  EXPECT_TRUE(closed["columns"].empty());
  const json parts = sheet(*generated(presetParams("cycle")), nullptr);
  // The cycle preset is refused for its kind, but still gets its title and unit.
  EXPECT_EQ(parts["readOnly"], "组成型数据的单个值不能单独改，请调各成分的份额");
  EXPECT_EQ(parts["title"], "细胞周期（%）");
}

TEST(StatsModule, SixteenGroupsOfTenThousand) {
  json groups = json::array();
  for (int g = 0; g < 16; ++g) groups.push_back({{"n", 10000}, {"mean", 1 + 0.1 * g}, {"cv", 20}});
  // The reference counts from 1 in the parameters and from 0 in the analysis set, so 16 becomes
  // 15, the last group.
  const auto data = generated({{"groups", groups}, {"reference", 16}});
  ASSERT_EQ(data->groups.size(), 16u);
  EXPECT_EQ(data->analysisSet.spec.reference, 15u);
  for (const SampledGroup& g : data->groups) EXPECT_EQ(g.values.size(), 10000u);
  EXPECT_EQ(std::get<std::vector<double>>(numeric(*data)[1].data).size(), 160000u);
  // 160000 values are far above the limit for cell editing, so the sheet holds no columns while
  // the numeric layer keeps them all.
  EXPECT_EQ(sheet(*data, nullptr)["columns"].size(), 0u);
}

}  // namespace
}  // namespace tsy::statchart
