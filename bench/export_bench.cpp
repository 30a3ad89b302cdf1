// Exports at scale 3 and 300 dpi: the whole bundle from a cold engine, with the mean
// milliseconds of each timed part as counters. BM_ExportProcess runs the executable itself
// for the whole-process targets: the statistical chart 0.25 s and 60 MiB; foundation, whose
// bundle holds two field images in its PNG and SVG, 0.35 s and 90 MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/figure_export.h"

namespace {

using nlohmann::json;

void exportBundle(benchmark::State& state, const json& spec) {
  tsy::ExportOptions options;
  options.scale = static_cast<int>(state.range(0));
  options.dpi = 300;
  options.includeCleanAndAnnotated = state.range(1) != 0;
  std::map<std::string, double> partMs;
  double bytes = 0;
  for (auto _ : state) {
    tsy::SimulationEngine engine;  // cold: generation is part of every export
    const tsy::FigureExport exported = tsy::exportFigure(engine, spec, options);
    for (const tsy::ExportPart& part : exported.parts) partMs[part.name] += static_cast<double>(part.ms);
    bytes = 0;
    for (const tsy::OutputFile& file : exported.files) bytes += static_cast<double>(file.bytes.size());
    benchmark::DoNotOptimize(exported.files.data());
  }
  for (const auto& [name, sum] : partMs) state.counters[name + " ms"] = sum / static_cast<double>(state.iterations());
  state.counters["bundle MiB"] = bytes / (1 << 20);
  state.SetLabel(options.includeCleanAndAnnotated ? "with clean and annotated views" : "main figure");
}

void BM_ExportFoundation(benchmark::State& state) {
  exportBundle(state, {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}});
}
BENCHMARK(BM_ExportFoundation)
    ->Args({3, 0})
    ->Args({1, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExportStats(benchmark::State& state) { exportBundle(state, {{"moduleId", "stats"}, {"seedCode", "ST-2026-0001"}}); }
BENCHMARK(BM_ExportStats)->Args({3, 0})->Args({3, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing alone at scale 3, without and with the SVG recording, to show what SVG costs.
void BM_ComposeFoundation(benchmark::State& state) {
  tsy::SimulationEngine engine;
  const tsy::ResolvedSpec resolved = engine.resolve({{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}});
  const auto generated = engine.generate(resolved);
  std::optional<tsy::SvgMeta> svg;
  if (state.range(0) != 0) svg = tsy::SvgMeta{"title", "description", {}};
  for (auto _ : state) benchmark::DoNotOptimize(engine.compose(resolved, *generated, 3, svg));
  state.SetLabel(svg ? "with SVG" : "raster only");
}
BENCHMARK(BM_ComposeFoundation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole `tessaly export MODULE --scale 3 --dpi 300` process, start-up and exit included.
// GNU time reports the peak resident size: a child started from this (large) process would
// inherit its high-water mark across exec, and time's own child does not.
void exportProcess(benchmark::State& state, const std::string& module, const std::string& seed) {
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("tessaly-export-bench-" + module);
  const std::filesystem::path peakFile = out.string() + ".peak";
  std::vector<std::string> words = {"/usr/bin/time", "-f",  "%M",     "-o",      peakFile.string(),
                                    TSY_TESSALY,     "export", module, "--seed", seed,
                                    "--scale",       "3",   "--dpi",  "300",     "--force",
                                    "--out",         out.string()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  long peakKiB = 0;
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tessaly export failed (or /usr/bin/time is missing)");
      break;
    }
    std::ifstream peak(peakFile);
    long kib = 0;
    peak >> kib;
    peakKiB = std::max(peakKiB, kib);
  }
  posix_spawn_file_actions_destroy(&quiet);
  std::filesystem::remove_all(out);
  std::filesystem::remove(peakFile);
  state.counters["peak MiB"] = static_cast<double>(peakKiB) / 1024;
  state.SetLabel(module);
}

void BM_ExportProcess(benchmark::State& state) {
  if (state.range(0) == 0) exportProcess(state, "stats", "ST-2026-0001");
  else exportProcess(state, "foundation", "FD-2026-0001");
}
BENCHMARK(BM_ExportProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
