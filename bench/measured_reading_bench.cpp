// Loading imported tables: a 20 MB CSV (with and without a known-fingerprint list), a
// 100,000-row XLSX, and the fingerprint search over the widest sheet of small integers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/export/xlsx_writer.h"
#include "measured/reading/load_table.h"
#include "measured/reading/refusal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Group label and 90 measured values per row, about 1 kB a row, cut at the 20 MB limit.
const Bytes& csv20MB() {
  // Built once on first use and then shared by the runs with and without known fingerprints, so
  // both load the same bytes.
  static const Bytes bytes = [] {
    std::string text = "group";
    for (int c = 1; c <= 90; ++c) text += ",value" + std::to_string(c);
    text += "\n";
    std::uint64_t state = 12345;
    while (true) {
      std::string line = "group" + std::to_string(state % 4);
      for (int c = 0; c < 90; ++c) {
        // Unsigned overflow wraps by definition, so the fixed starting state gives the same file
        // on each run. The cell below takes its digits from higher bits, because the lowest bits
        // of such a generator repeat after a few steps.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        line += "," + std::to_string((state >> 40) % 100000) + "." + std::to_string((state >> 20) % 10000);
      }
      line += "\n";
      // The size is tested before the row is appended, so the text ends on a whole row and stays
      // at or below the limit.
      if (text.size() + line.size() > tsy::measured::kMaxTableBytes) break;
      text += line;
    }
    return Bytes(text.begin(), text.end());
  }();
  return bytes;
}

const Bytes& xlsx100kRows() {
  static const Bytes bytes = [] {
    std::vector<tsy::WorkbookSheet> sheets(1);
    sheets[0].name = "数据";
    sheets[0].rows.push_back({tsy::textCell("组"), tsy::textCell("A"), tsy::textCell("B"), tsy::textCell("C"),
                              tsy::textCell("D")});
    for (int r = 0; r < 100000; ++r) {
      // Dividing by r + 1 keeps the first row finite: r = 0 gives 处理, 0, 1000, 0, 0.
      sheets[0].rows.push_back({tsy::textCell(r % 2 ? "对照" : "处理"), tsy::numberCell(r * 0.37),
                                tsy::numberCell(1000.0 / (r + 1)), tsy::numberCell(r % 97), tsy::numberCell(r * 1e-3)});
    }
    return tsy::writeXlsx(sheets);
  }();
  return bytes;
}

void BM_LoadCsv20MB(benchmark::State& state) {
  const Bytes& bytes = csv20MB();
  // Argument 0 passes an empty list and argument 1 a single 64-character entry. List and input are
  // both ready before the loop, so making them is not timed.
  const std::vector<std::string> known = state.range(0) ? std::vector<std::string>{std::string(64, 'f')}
                                                        : std::vector<std::string>{};
  for (auto _ : state) benchmark::DoNotOptimize(tsy::measured::loadTable("big.csv", bytes, known));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_LoadCsv20MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadXlsx100kRows(benchmark::State& state) {
  const Bytes& bytes = xlsx100kRows();
  const std::vector<std::string> known = {std::string(64, 'f')};
  for (auto _ : state) benchmark::DoNotOptimize(tsy::measured::loadTable("big.xlsx", bytes, known));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_LoadXlsx100kRows)->Unit(benchmark::kMillisecond);

// 20,000 rows of 400 columns holding 0, 1 or 2: every column is both a key and a value
// column, so every pair of columns is fingerprinted.
void BM_FingerprintWidestSheet(benchmark::State& state) {
  tsy::measured::Sheet sheet;
  const auto columns = static_cast<std::size_t>(state.range(0));
  std::uint64_t s = 7;
  sheet.cells.assign(tsy::measured::kMaxRows, std::vector<std::string>(columns));
  for (auto& row : sheet.cells) {
    for (auto& cell : row) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      cell = std::to_string((s >> 33) % 3);
    }
  }
  for (auto _ : state) {
    // The predicate turns down every fingerprint, so no match can cut the search short.
    benchmark::DoNotOptimize(tsy::measured::findSheetFingerprint(sheet, [](const std::string&) { return false; }));
  }
}
// Counting each pair once, 40 columns make 780 pairs and 400 make 79,800, about a hundred times as
// many. Iterations(1) keeps the library from repeating the wide case to fill its minimum time.
BENCHMARK(BM_FingerprintWidestSheet)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
