// Verification of a folder of 60 exported files (figures, tables, workbooks, manifests) with
// the machine's known fingerprints; target: at most 2 s for the run. Bundles of the statistical
// chart (small figures) and of foundation (full-field images, the heavier case).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/figure_export.h"
#include "verify/verify_files.h"

namespace {

void BM_VerifySixtyExportedFiles(benchmark::State& state) {
  std::vector<tsy::OutputFile> files;
  std::vector<std::string> known;
  tsy::SimulationEngine engine;
  const bool images = state.range(0) != 0;
  for (int i = 1; files.size() < 60; ++i) {
    const std::string seed = std::string(images ? "FD" : "ST") + "-2026-" + std::string(i < 10 ? "000" : "00") + std::to_string(i);
    tsy::FigureExport e = tsy::exportFigure(engine, {{"moduleId", images ? "foundation" : "stats"}, {"seedCode", seed}},
                                            tsy::ExportOptions{});
    for (tsy::OutputFile& f : e.files) files.push_back(std::move(f));
    known.insert(known.end(), e.fingerprints.begin(), e.fingerprints.end());
  }
  files.resize(60);
  std::vector<tsy::VerifyInput> inputs;
  double bytes = 0;
  for (const tsy::OutputFile& f : files) {
    inputs.push_back({f.name, f.bytes});
    bytes += static_cast<double>(f.bytes.size());
  }
  for (auto _ : state) benchmark::DoNotOptimize(tsy::verifyFiles(inputs, known));
  state.counters["input MiB"] = bytes / (1 << 20);
  state.SetLabel(images ? "foundation bundles" : "stats bundles");
}
BENCHMARK(BM_VerifySixtyExportedFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
