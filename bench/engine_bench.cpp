// The preview path of the simulation engine: render of foundation on a cache miss (new seed)
// and on a cache hit (style change only), at scale 1 and 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/core/simulation_engine.h"

namespace {

using nlohmann::json;

json foundationSpec(int seed, bool invert) {
  char code[16];
  std::snprintf(code, sizeof code, "FD-2026-%04X", seed & 0xFFFF);
  return {{"moduleId", "foundation"}, {"seedCode", code}, {"style", {{"invert", invert}}}};
}

void BM_RenderFoundationCacheMiss(benchmark::State& state) {
  tsy::SimulationEngine engine;
  const double scale = static_cast<double>(state.range(0));
  int seed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.render(foundationSpec(++seed, false), scale));
  state.SetLabel("new seed every render");
}
BENCHMARK(BM_RenderFoundationCacheMiss)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderFoundationCacheHit(benchmark::State& state) {
  tsy::SimulationEngine engine;
  const double scale = static_cast<double>(state.range(0));
  bool invert = false;
  engine.render(foundationSpec(1, invert), scale);
  for (auto _ : state) {
    invert = !invert;
    benchmark::DoNotOptimize(engine.render(foundationSpec(1, invert), scale));
  }
  state.SetLabel("style change only");
}
BENCHMARK(BM_RenderFoundationCacheHit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
