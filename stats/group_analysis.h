// The group analysis behind the statistical chart: summaries on the displayed scale, the test
// the design calls for, and the comparisons drawn as brackets.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stats/group_tests.h"
#include "stats/summary.h"

namespace tsy::stats {

// What the dataset measures and how it was designed.
struct DatasetSpec {
  std::string type = "continuous";  // a data-kind id
  std::string unit;
  int decimals = 2;
  std::size_t reference = 0;        // index of the control group
  bool paired = false;
};

// One group: its values, or for compositional data one array per component.
struct DatasetGroup {
  std::string uid;
  std::string name;
  std::vector<double> values;
  std::vector<std::vector<double>> parts;
};

// A dataset of groups, as the statistical chart and the measured-data track produce it.
struct GroupDataset {
  DatasetSpec spec;
  std::vector<DatasetGroup> groups;
};

// The group chart's analysis style keys, with their defaults.
struct AnalysisOptions {
  std::string test = "auto";            // auto, none or a test id
  std::string testStrategy = "auto";    // auto, parametric, nonparametric
  std::string comparisons = "reference";  // reference, all, none
  std::string adjustMethod = "holm";    // holm, bonferroni, bh
  std::string pLabel = "stars";         // stars, value
  std::string normalize = "raw";        // raw, fold, percent
};

// One bracket: groups a < b, adjusted and raw p, the statistic and the text drawn over it.
struct Comparison {
  std::size_t a = 0;
  std::size_t b = 0;
  double p = 0;
  double pRaw = 0;
  double statistic = 0;
  std::string label;
};

// The analysis result the chart, tables and narrative read.
struct GroupAnalysis {
  std::vector<GroupSummary> summaries;  // on the displayed scale
  double scale = 1;
  std::string displayUnit;
  std::string testId;
  std::string testLabel;
  TestResult overall;
  std::vector<Comparison> comparisons;
  std::string comparisonNote;
};

// The factor that puts values on the displayed scale and its unit: 100/s ("% 对照") or 1/s
// ("相对对照") for a ratio kind whose control mean s is positive, else 1 and the dataset's unit.
struct DisplayScale {
  double factor = 1;
  std::string unit;
};
DisplayScale displayScale(const GroupDataset& dataset, const AnalysisOptions& options);

// A group's values without the missing ones.
std::vector<double> presentValues(const DatasetGroup& group);

// Pairs for several groups: each group against the reference, or all, or none.
IndexPairs comparisonPairs(std::size_t groupCount, std::size_t reference, const std::string& comparisons);

// Runs the chosen test on the unscaled values and builds the comparisons.
GroupAnalysis analyseGroups(const GroupDataset& dataset, const AnalysisOptions& options);

// Runs the named test on the dataset (for two groups the two-sample test; for more the omnibus
// test with its pairwise follow-up over pairs); used by the analysis and by the tests table.
struct TestRun {
  TestResult overall;
  PairwiseOutcome pairwise;
};
TestRun runTest(const std::string& testId, const GroupDataset& dataset, const IndexPairs& pairs,
                AdjustMethod method);

// The option's label, with "（Holm）" replaced by the adjustment method's name for 3+ groups.
std::string testLabelFor(const std::string& label, std::size_t groupCount, AdjustMethod method);

}  // namespace tsy::stats
