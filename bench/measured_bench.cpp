// The measured track's first answer: importing a table and rendering its figure, for a 20 MB
// CSV and a 100,000-row workbook. Counters report the file size and the resident memory an
// import and render added at its peak, in MiB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/text/number_text.h"
#include "measured/measured_engine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// VmRSS or VmHWM of this process, in MiB.
double statusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  }
  return 0;
}

// Starts a new peak at the current resident size, so the peak counts only what follows.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Long table: group, sample id, value with two decimals, until the text reaches `bytes`.
Bytes csvOf(std::size_t bytes) {
  std::string text = "组,样本,数值\n";
  const char* groups[] = {"对照", "低剂量", "中剂量", "高剂量"};
  for (std::size_t i = 0; text.size() + 64 < bytes; ++i) {
    const double v = 10 + static_cast<double>((i * 7919) % 1000) / 100.0;
    text += std::string(groups[i % 4]) + ",s" + std::to_string(i) + "," + tsy::fixedText(v, 2) + "\n";
  }
  return {text.begin(), text.end()};
}

// A 100,000-row workbook written by openpyxl, made once per run.
Bytes xlsxOf(std::size_t rows) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "tessaly_measured_bench.xlsx";
  const std::string command = "/usr/bin/python3 -c \"import openpyxl,sys\nwb=openpyxl.Workbook(write_only=True)\nws=wb.create_sheet('数据')\n"
                              "ws.append(['组','样本','数值'])\nfor i in range(" + std::to_string(rows) + "):\n"
                              "    ws.append([['对照','处理'][i%2],'s%d'%i,10+(i*7919%1000)/100])\nwb.save(sys.argv[1])\" " +
                              path.string();
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A machine that has exported simulated data passes its fingerprints with every import, and
// the refusal check then fingerprints the table's value sets.
const std::vector<std::string> known = {std::string(64, 'a'), "img:0123456789abcdef"};

void importAndRender(benchmark::State& state, const Bytes& bytes, const char* name) {
  if (bytes.empty()) {
    state.SkipWithError("no fixture");
    return;
  }
  const double before = statusMiB("VmRSS:");
  resetPeak();
  for (auto _ : state) {
    tsy::MeasuredEngine engine;
    const nlohmann::json file = engine.load(name, bytes, known);
    const tsy::EngineOutput out = engine.render({{"source", file["sha256"]}}, 1);
    benchmark::DoNotOptimize(out.buffers.front().data());
  }
  state.counters["fileMiB"] = static_cast<double>(bytes.size()) / (1 << 20);
  // What one import and render added at its peak, beside the file's own size.
  state.counters["peakAddedMiB"] = statusMiB("VmHWM:") - before;
}

void BM_ImportAndRenderCsv20MB(benchmark::State& state) {
  static const Bytes bytes = csvOf(20u << 20);
  importAndRender(state, bytes, "large.csv");
}
BENCHMARK(BM_ImportAndRenderCsv20MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportAndRenderXlsx100k(benchmark::State& state) {
  static const Bytes bytes = xlsxOf(100000);
  importAndRender(state, bytes, "large.xlsx");
}
BENCHMARK(BM_ImportAndRenderXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
