// Throughput of the numeric core: draws, SHA-256 and number text.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/provenance/sha256.h"
#include "engine/random/random_generator.h"
#include "engine/text/number_text.h"

namespace {

// Each call starts the same stream from its beginning, so every benchmark that uses it sees the
// same numbers on each run.
tsy::RandomGenerator benchGenerator() { return tsy::RandomStream("BN-2026-0001", "bench", "0.1.0").stream({"bench"}); }

void BM_Uniform(benchmark::State& state) {
  tsy::RandomGenerator g = benchGenerator();
  for (auto _ : state) {
    // Summing the draws and handing over the sum keeps the compiler from dropping them; the
    // addition is a small part of the time.
    double sum = 0;
    for (int i = 0; i < 1024; ++i) sum += g.uniform();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_Uniform);

void BM_FillNormal(benchmark::State& state) {
  tsy::RandomGenerator g = benchGenerator();
  // 65536 doubles take 512 KiB; the buffer is reused, so no allocation is timed.
  std::vector<double> values(65536);
  for (auto _ : state) {
    g.fillNormal(std::span(values));
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FillNormal);

void BM_Sha256(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(1 << 20);
  // The cast keeps the product modulo 256, so byte 9 is 279 - 256 = 23; 31 is odd, so the pattern
  // repeats after 256 bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  for (auto _ : state) benchmark::DoNotOptimize(tsy::Sha256::of(std::span<const std::uint8_t>(bytes)));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Sha256);

std::vector<double> sampleNumbers() {
  tsy::RandomGenerator g = benchGenerator();
  std::vector<double> values(4096);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Even places hold normal draws with a spread of 1000 and odd places values of at most 0.001,
    // so both number formatters meet large, negative and very small input.
    values[i] = i % 2 == 0 ? g.normal(0, 1000) : g.range(0, 1) * 1e-3;
  }
  return values;
}

void BM_NumberText(benchmark::State& state) {
  const std::vector<double> values = sampleNumbers();
  std::string out;
  for (auto _ : state) {
    for (double v : values) {
      // appendNumberText adds to the end, so without this the text would grow through the whole
      // run.
      out.clear();
      tsy::appendNumberText(out, v);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_NumberText);

void BM_FixedText(benchmark::State& state) {
  const std::vector<double> values = sampleNumbers();
  for (auto _ : state) {
    // At three decimals the odd samples come out as 0.000 or 0.001.
    for (double v : values) benchmark::DoNotOptimize(tsy::fixedText(v, 3));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FixedText);

}  // namespace

BENCHMARK_MAIN();
