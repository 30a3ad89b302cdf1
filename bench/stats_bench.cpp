// Cost of a group analysis: the chosen omnibus test, its pairwise follow-ups and the summaries.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/random/random_generator.h"
#include "stats/group_analysis.h"

namespace {

tsy::stats::GroupDataset benchDataset(int groups, int perGroup) {
  // A fixed seed code and stream name make the values repeatable, so timings from different builds
  // compare the same data.
  tsy::RandomGenerator g = tsy::RandomStream("BN-2026-0001", "bench", "0.1.0").stream({"stats"});
  tsy::stats::GroupDataset d;
  d.spec.type = "continuous";
  for (int i = 0; i < groups; ++i) {
    tsy::stats::DatasetGroup group{"g" + std::to_string(i), "组 " + std::to_string(i), {}, {}};
    group.values.resize(static_cast<std::size_t>(perGroup));
    // All groups draw from one generator in turn, so the order of the loop fixes the data. The
    // centre rises by 0.1 a group, from 10 for the first to 11.5 for the sixteenth.
    g.fillNormal(group.values, 10 + 0.1 * i, 2);
    d.groups.push_back(std::move(group));
  }
  return d;
}

// Arguments: groups, values per group, 0 = ANOVA + pairwise t, 1 = Kruskal-Wallis + Dunn.
void BM_AnalyseGroups(benchmark::State& state) {
  const tsy::stats::GroupDataset d = benchDataset(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  tsy::stats::AnalysisOptions options;
  options.comparisons = "all";
  options.testStrategy = state.range(2) == 0 ? "parametric" : "nonparametric";
  for (auto _ : state) {
    tsy::stats::GroupAnalysis a = tsy::stats::analyseGroups(d, options);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
// Few large groups against many small ones: 3 groups give 3 pairwise comparisons over 30,000
// values, 16 groups give 120 over 800.
BENCHMARK(BM_AnalyseGroups)->Args({3, 10000, 0})->Args({3, 10000, 1})->Args({16, 50, 0})->Args({16, 50, 1});

}  // namespace

BENCHMARK_MAIN();
