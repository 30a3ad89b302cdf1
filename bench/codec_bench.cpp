// PNG export of a 5-megapixel figure against zlib alone deflating the same filtered scanlines
// on one core. Targets: at level 6 the whole encode (libdeflate pieces on two threads, wall
// time) at least 3x faster than zlib's deflate alone, the file at most 5 % larger (bytes_out).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "engine/random/random_generator.h"
#include "render/codec/png_codec.h"

namespace {

constexpr std::uint32_t kWidth = 2800;
constexpr std::uint32_t kHeight = 1800;

// A chart-like figure: white page, grey grid, axes, filled bars, soft gradient panel, scattered dots.
const std::vector<std::uint8_t>& figure() {
  static const std::vector<std::uint8_t> rgba = [] {
    std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * 4, 255);
    const auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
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
    tsy::RandomGenerator g = tsy::RandomStream("BN-2026-0001", "bench", "0.1.0").stream({"codec", "dots"});
    for (int dot = 0; dot < 4000; ++dot) {
      const auto cx = static_cast<std::uint32_t>(g.range(1800, 2800));
      const auto cy = static_cast<std::uint32_t>(g.range(1000, 1850));
      for (std::uint32_t dy = 0; dy < 7; ++dy) {
        for (std::uint32_t dx = 0; dx < 7; ++dx) put(cx + dx, cy + dy, 200, 60, 50);
      }
    }
    return px;
  }();
  return rgba;
}

// The scanlines exactly as the PNG writer hands them to deflate: RGB, Sub filter.
const std::vector<std::uint8_t>& filteredRows() {
  static const std::vector<std::uint8_t> rows = [] {
    const auto& px = figure();
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{kHeight} * (1 + kWidth * 3));
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      out.push_back(1);
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = px.data() + (std::size_t{y} * kWidth + x) * 4;
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(p[c] - (x > 0 ? p[c - 4] : 0)));
      }
    }
    return out;
  }();
  return rows;
}

void BM_EncodePngFigure(benchmark::State& state) {
  const auto& px = figure();
  tsy::PngEncodeOptions options;
  options.level = static_cast<int>(state.range(0));
  options.dpi = 300;
  options.text = {{"Title", "Figure"}, {"tsy:data_origin", "simulated"}};
  std::size_t size = 0;
  for (auto _ : state) {
    const auto png = tsy::encodePng(px, kWidth, kHeight, options);
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes_out"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * px.size()));
}
// CPU time counts both threads: it is the encode on one core, comparable with zlib.
BENCHMARK(BM_EncodePngFigure)->Arg(6)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_ZlibRawDeflateSameRows(benchmark::State& state) {
  const auto& rows = filteredRows();
  const int level = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(rows.size())));
  std::size_t size = 0;
  for (auto _ : state) {
    z_stream z{};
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * figure().size()));
}
BENCHMARK(BM_ZlibRawDeflateSameRows)->Arg(6)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
