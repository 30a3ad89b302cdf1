// Building group comparison charts of 16 groups x 1,000 values (target: at most 30 ms each),
// one benchmark per chart kind that shows points.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/random/random_generator.h"
#include "render/chart/group_chart.h"
#include "render/chart/palettes.h"

namespace {

// The character-count layout estimate (1 em wide characters, 0.3 em spaces, 0.56 em others).
double estimate(std::string_view text, double size) {
  // The text is read byte by byte as UTF-8: a lead byte from 0xE2 up counts 1 em, while a two-byte
  // character counts 0.56 em like a Latin letter. "Group 1" gives 6 x 0.56 + 0.3 = 3.66 em, so
  // 36.6 at size 10.
  double ems = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    ems += c >= 0xE2 ? 1.0 : c == ' ' ? 0.3 : 0.56;
  }
  return ems * size;
}

tsy::GroupChartOptions sixteenGroups(tsy::GroupChartKind kind) {
  // The seed is fixed and the stream is opened anew on each call, so all chart kinds are timed on
  // the same values.
  tsy::RandomGenerator g = tsy::RandomStream("BN-2026-0001", "bench", "0.1.0").stream({"chart"});
  tsy::GroupChartOptions o;
  o.kind = kind;
  o.showPoints = true;
  o.yTitle = "Signal (a.u.)";
  o.title = "16 groups x 1000";
  for (int i = 0; i < 16; ++i) {
    std::vector<double> values(1000);
    // The two parameters step from 10 and 2 for the first group to 25 and 3.5 for the last.
    g.fillNormal(std::span(values), 10 + i, 2 + 0.1 * i);
    tsy::ChartGroup group = tsy::summarisedGroup("Group " + std::to_string(i + 1), std::move(values),
                                                 tsy::paletteColour("classic", std::size_t(i)));
    // The 1000 here must follow the size of values, one flag per value; the step of 97 marks 11 of
    // them, from 0 to 970.
    group.flagged.assign(1000, false);
    for (std::size_t k = 0; k < 1000; k += 97) group.flagged[k] = true;
    o.groups.push_back(std::move(group));
  }
  o.brackets = {{0, 1, "**"}, {0, 15, "P < 0.001"}, {2, 5, "ns"}};
  return o;
}

void BM_GroupChart(benchmark::State& state, tsy::GroupChartKind kind) {
  // Built before the loop, so drawing the random values and summarising the groups stay out of the
  // measured time.
  const tsy::GroupChartOptions options = sixteenGroups(kind);
  const tsy::TextWidth measure = estimate;
  for (auto _ : state) {
    tsy::GroupChart chart = tsy::buildGroupChart("chart", options, measure);
    benchmark::DoNotOptimize(chart.panel.items.data());
  }
  state.SetItemsProcessed(state.iterations() * 16 * 1000);
}
BENCHMARK_CAPTURE(BM_GroupChart, bar, tsy::GroupChartKind::Bar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupChart, box, tsy::GroupChartKind::Box)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupChart, violin, tsy::GroupChartKind::Violin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupChart, raincloud, tsy::GroupChartKind::Raincloud)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GroupChart, dots, tsy::GroupChartKind::Dots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
