// The preview path of the statistical chart through the simulation engine at scale 1: the
// default spec with a new seed every render (cache miss) and with only the style changing
// (cache hit: tables and sheet rebuilt, figure redrawn). Medians: --benchmark_repetitions=9.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/core/simulation_engine.h"

namespace {

using nlohmann::json;

json statsSpec(int seed, const char* chart) {
  char code[16];
  std::snprintf(code, sizeof code, "ST-2026-%04X", seed & 0xFFFF);
  return {{"moduleId", "stats"}, {"seedCode", code}, {"style", {{"chart", chart}}}};
}

void BM_RenderStatsNewSeed(benchmark::State& state) {
  tsy::SimulationEngine engine;
  int seed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.render(statsSpec(++seed, "bar"), 1));
  state.SetLabel("new seed every render");
}
BENCHMARK(BM_RenderStatsNewSeed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderStatsStyleOnly(benchmark::State& state) {
  tsy::SimulationEngine engine;
  bool dots = false;
  engine.render(statsSpec(1, "bar"), 1);
  for (auto _ : state) {
    dots = !dots;
    benchmark::DoNotOptimize(engine.render(statsSpec(1, dots ? "dots" : "bar"), 1));
  }
  state.SetLabel("style change only");
}
BENCHMARK(BM_RenderStatsStyleOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
