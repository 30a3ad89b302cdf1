// PNG export of a 5-megapixel figure against zlib alone deflating the same filtered scanlines
// on one core. Targets: at level 6 the whole encode (libdeflate pieces on two threads, wall
// time) at least 3x faster than zlib's deflate alone, the file at most 5 % larger (bytes_out).
// Three figures: a chart-like page, a micrograph-like page, and foundation's own export figure
// at scale 3 (3264 x 1542).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/simulation_engine.h"
#include "engine/random/random_generator.h"
#include "render/codec/png_codec.h"

namespace {

constexpr std::uint32_t kWidth = 2800;
constexpr std::uint32_t kHeight = 1800;

// A chart-like figure: white page, grey grid, axes, filled bars, soft gradient panel, scattered dots.
std::vector<std::uint8_t> chartFigure() {
  // The fill sets a white page and an opaque alpha; put writes only the three colour bytes, so
  // alpha stays 255 everywhere.
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * 4, 255);
  const auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Points off the page are dropped, which lets the loops below count to x = 2899 or y = 1899
    // without writing outside px. The coordinates are unsigned, so no lower check is needed.
    if (x >= kWidth || y >= kHeight) return;
    std::uint8_t* p = px.data() + (std::size_t{y} * kWidth + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
  };
  for (std::uint32_t y = 100; y < 1900; y += 150) {
    for (std::uint32_t x = 200; x < 2900; ++x) put(x, y, 225, 225, 225);
  }
  for (std::uint32_t y = 100; y < 1900; ++y) {
    for (std::uint32_t t = 0; t < 4; ++t) put(200 + t, y, 20, 20, 20);
  }
  for (std::uint32_t x = 200; x < 2900; ++x) {
    for (std::uint32_t t = 0; t < 4; ++t) put(x, 1896 + t, 20, 20, 20);
  }
  for (std::uint32_t bar = 0; bar < 8; ++bar) {
    // Each bar is 120 pixels wide with a gap of 50, and starts 130 rows lower than the one before:
    // the tops run from 400 to 1310.
    const std::uint32_t top = 400 + bar * 130;
    for (std::uint32_t y = top; y < 1896; ++y) {
      for (std::uint32_t x = 300 + bar * 170; x < 420 + bar * 170; ++x) {
        put(x, y, static_cast<std::uint8_t>(40 + bar * 20), 110, static_cast<std::uint8_t>(200 - bar * 15));
      }
    }
  }
  for (std::uint32_t y = 200; y < 900; ++y) {
    for (std::uint32_t x = 1800; x < 2800; ++x) {
      put(x, y, static_cast<std::uint8_t>(x / 8), static_cast<std::uint8_t>(y / 4), static_cast<std::uint8_t>((x + y) / 16));
    }
  }
  // The last label differs from the micrograph's "field", so each figure draws from its own stream
  // and a change to one leaves the other's pixels alone.
  tsy::RandomGenerator g = tsy::RandomStream("BN-2026-0001", "bench", "0.1.0").stream({"codec", "dots"});
  for (int dot = 0; dot < 4000; ++dot) {
    const auto cx = static_cast<std::uint32_t>(g.range(1800, 2800));
    const auto cy = static_cast<std::uint32_t>(g.range(1000, 1850));
    for (std::uint32_t dy = 0; dy < 7; ++dy) {
      for (std::uint32_t dx = 0; dx < 7; ++dx) put(cx + dx, cy + dy, 200, 60, 50);
    }
  }
  return px;
}

// An image figure like foundation's: two noisy spot fields (grey and a fire palette) on a page.
std::vector<std::uint8_t> micrographFigure() {
  constexpr std::uint32_t kPanelW = 1300, kPanelH = 1100;
  tsy::RandomGenerator g = tsy::RandomStream("BN-2026-0001", "bench", "0.1.0").stream({"codec", "field"});
  std::vector<float> field(std::size_t{kPanelW} * kPanelH);
  // Two uniform draws summed, less 1, give noise between -1 and 1 that is densest at 0, so the
  // background lies between 0.01 and 0.11.
  for (float& v : field) v = static_cast<float>(0.06 + 0.05 * (g.uniform() + g.uniform() - 1));
  for (int spot = 0; spot < 400; ++spot) {
    // The draws happen in the order written, after all of the noise. Reordering them or resizing
    // the panel changes every spot, and with it the sizes and times being compared.
    const double cx = g.range(0, kPanelW), cy = g.range(0, kPanelH), peak = g.range(0.3, 0.9), s = g.range(4, 9);
    // The window stops at 4 s from the centre, where the spot has fallen to exp(-8), about 0.0003
    // of its peak, so each spot touches a small square instead of the whole field.
    for (int y = static_cast<int>(cy - 4 * s); y <= static_cast<int>(cy + 4 * s); ++y) {
      for (int x = static_cast<int>(cx - 4 * s); x <= static_cast<int>(cx + 4 * s); ++x) {
        // A spot near an edge reaches past the panel; this must come before the casts to size_t
        // below, which would turn a negative coordinate into a huge index.
        if (x < 0 || y < 0 || x >= static_cast<int>(kPanelW) || y >= static_cast<int>(kPanelH)) continue;
        const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * s * s);
        // Spots add up where they overlap, so a value can pass 1; byte clamps it when the pixels
        // are written.
        field[static_cast<std::size_t>(y) * kPanelW + static_cast<std::size_t>(x)] += static_cast<float>(peak * std::exp(-d2));
      }
    }
  }
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * 4, 255);
  // Clamping first keeps the cast in range, and adding 0.5 rounds to the nearest step: 1.0 becomes
  // 255.5 and is cut to 255.
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
  for (std::uint32_t y = 0; y < kPanelH; ++y) {
    for (std::uint32_t x = 0; x < kPanelW; ++x) {
      const double v = field[std::size_t{y} * kPanelW + x];
      // Both panels start at row 300. The grey one covers columns 80 to 1379 and the fire one 1420
      // to 2719, which leaves 40 white columns between them.
      std::uint8_t* grey = px.data() + ((std::size_t{y} + 300) * kWidth + x + 80) * 4;
      std::uint8_t* fire = px.data() + ((std::size_t{y} + 300) * kWidth + x + 1420) * 4;
      grey[0] = grey[1] = grey[2] = byte(v);
      // Red is full from v = 0.5, green rises from 0.3 to 0.8 and blue from 2/3 to 1. For v = 0.5
      // the pixel is 255, 102, 0.
      fire[0] = byte(2 * v);
      fire[1] = byte(2 * v - 0.6);
      fire[2] = byte(3 * v - 2);
    }
  }
  return px;
}

// The default size fits the two drawn pages, which are initialised from their pixels alone; a
// figure of another size must give its own width and height, since the row arithmetic relies on
// them.
struct Figure {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = kWidth;
  std::uint32_t height = kHeight;
};

Figure foundationFigure() {
  tsy::SimulationEngine engine;
  const tsy::ResolvedSpec resolved = engine.resolve({{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}});
  // With no SvgMeta the figure is composed as raster only, at scale 3.
  tsy::ComposedFigure composed = engine.compose(resolved, *engine.generate(resolved), 3, std::nullopt).figure;
  return {std::move(composed.rgba), static_cast<std::uint32_t>(composed.width), static_cast<std::uint32_t>(composed.height)};
}

const Figure& figure(int kind) {
  // All three figures are built on the first call, whichever kind is asked for, and then kept.
  // Callers fetch them before their timed loop, so this cost is not measured.
  static const Figure chart{chartFigure()};
  static const Figure micrograph{micrographFigure()};
  static const Figure foundation = foundationFigure();
  return kind == 0 ? chart : kind == 1 ? micrograph : foundation;
}

// The scanlines exactly as the PNG writer hands them to deflate: RGB, Sub filter.
std::vector<std::uint8_t> filter(const Figure& f) {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{f.height} * (1 + f.width * 3));
  for (std::uint32_t y = 0; y < f.height; ++y) {
    // Each row opens with its filter type, 1 for Sub, so a row takes 1 + 3 x width bytes: 8401 for
    // the drawn pages.
    out.push_back(1);
    for (std::uint32_t x = 0; x < f.width; ++x) {
      const std::uint8_t* p = f.rgba.data() + (std::size_t{y} * f.width + x) * 4;
      // Each byte is stored as its difference from the same channel one pixel to the left, modulo
      // 256: 255 followed by 225 is stored as 226. The first pixel has no left neighbour and is
      // kept as it is; alpha is skipped.
      for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(p[c] - (x > 0 ? p[c - 4] : 0)));
    }
  }
  return out;
}

const std::vector<std::uint8_t>& filteredRows(int kind) {
  static const std::vector<std::uint8_t> chart = filter(figure(0));
  static const std::vector<std::uint8_t> micrograph = filter(figure(1));
  static const std::vector<std::uint8_t> foundation = filter(figure(2));
  return kind == 0 ? chart : kind == 1 ? micrograph : foundation;
}

const char* kindName(int kind) { return kind == 0 ? "chart" : kind == 1 ? "micrograph" : "foundation export"; }

void BM_EncodePngFigure(benchmark::State& state) {
  const Figure& f = figure(static_cast<int>(state.range(1)));
  tsy::PngEncodeOptions options;
  options.level = static_cast<int>(state.range(0));
  options.dpi = 300;
  options.text = {{"Title", "Figure"}, {"tsy:data_origin", "simulated"}};
  std::size_t size = 0;
  for (auto _ : state) {
    const auto png = tsy::encodePng(f.rgba, f.width, f.height, options);
    // This is the whole PNG, with its text entries and chunk framing, whereas the zlib benchmark
    // counts the deflate stream alone.
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes_out"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.rgba.size()));
  state.SetLabel(kindName(static_cast<int>(state.range(1))));
}
// CPU time counts both threads: it is the encode on one core, comparable with zlib.
BENCHMARK(BM_EncodePngFigure)
    ->Args({6, 0})
    ->Args({3, 0})
    ->Args({6, 1})
    ->Args({6, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ZlibRawDeflateSameRows(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(1));
  const auto& rows = filteredRows(kind);
  const int level = static_cast<int>(state.range(0));
  // The bound covers the worst case for this input, so the single deflate call below can finish
  // without running out of space.
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(rows.size())));
  std::size_t size = 0;
  for (auto _ : state) {
    // Zeroed allocator fields make zlib use its own allocation functions. Setting up and ending
    // the stream are part of the measured time.
    z_stream z{};
    // Negative window bits give a raw deflate stream with a 32 KiB window and no zlib header or
    // checksum.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(rows.data());
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    size = z.total_out;
    deflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_out"] = static_cast<double>(size);
  // The rate is counted on the RGBA size, not on the filtered rows zlib reads, so that it compares
  // directly with BM_EncodePngFigure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * figure(kind).rgba.size()));
  state.SetLabel(kindName(kind));
}
BENCHMARK(BM_ZlibRawDeflateSameRows)
    ->Args({6, 0})
    ->Args({3, 0})
    ->Args({6, 1})
    ->Args({6, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
