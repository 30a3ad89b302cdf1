// Lane quantification of the largest image accepted: a 40-megapixel 16-bit grey blot stored
// as Deflate TIFF with horizontal differencing, loaded, suggested a region and quantified.
// Counters report the file size and the resident memory one load and work-up added at its
// peak, in MiB and as a multiple of the image's 16-bit samples (76.3 MiB).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "measured/lanes/held_image.h"
#include "measured/lanes/lane_workup.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 8000;
constexpr std::uint32_t kHeight = 5000;
constexpr std::uint32_t kRowsPerStrip = 16;

double statusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void put16(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// A blot as a scanner writes it: a light background with a little noise and a gentle vignette,
// two rows of 12 dark bands of increasing strength.
std::uint16_t sampleAt(std::uint32_t x, std::uint32_t y, std::uint32_t& noise) {
  noise = noise * 1664525u + 1013904223u;
  const double dx = (x - kWidth / 2.0) / kWidth;
  const double dy = (y - kHeight / 2.0) / kHeight;
  double v = 52000 - 6000 * (dx * dx + dy * dy);
  const std::uint32_t lane = x * 12 / kWidth;
  const double inLane = std::fmod(x * 12.0 / kWidth, 1.0);
  if (inLane > 0.15 && inLane < 0.85) {
    for (const double centre : {1500.0, 3300.0}) {
      const double t = (y - centre) / 60;
      v -= 2500.0 * (lane + 1) * std::exp(-t * t);
    }
  }
  v += static_cast<double>(noise >> 28) - 8;
  return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
}

// Little-endian, strips of 16 rows, each differenced and deflated on its own.
Bytes blotTiff() {
  std::vector<Bytes> strips;
  std::uint32_t noise = 12345;
  Bytes raw(std::size_t{kWidth} * kRowsPerStrip * 2);
  for (std::uint32_t top = 0; top < kHeight; top += kRowsPerStrip) {
    const std::uint32_t rows = std::min(kRowsPerStrip, kHeight - top);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::uint16_t left = 0;
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::uint16_t s = sampleAt(x, top + r, noise);
        const std::uint16_t stored = static_cast<std::uint16_t>(s - left);
        left = s;
        const std::size_t at = (std::size_t{r} * kWidth + x) * 2;
        raw[at] = static_cast<std::uint8_t>(stored);
        raw[at + 1] = static_cast<std::uint8_t>(stored >> 8);
      }
    }
    uLongf size = compressBound(static_cast<uLong>(std::size_t{rows} * kWidth * 2));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(std::size_t{rows} * kWidth * 2), 6);
    packed.resize(size);
    strips.push_back(std::move(packed));
  }
  const auto count = static_cast<std::uint32_t>(strips.size());
  const std::uint32_t entries = 11;
  const std::uint32_t offsetsAt = 8 + 2 + entries * 12 + 4;
  const std::uint32_t countsAt = offsetsAt + count * 4;
  std::uint32_t dataAt = countsAt + count * 4;
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  put16(out, entries);
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t n, std::uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, n);
    if (type == 3 && n == 1) {
      put16(out, value);
      put16(out, 0);
    } else {
      put32(out, value);
    }
  };
  entry(256, 4, 1, kWidth);
  entry(257, 4, 1, kHeight);
  entry(258, 3, 1, 16);
  entry(259, 3, 1, 8);
  entry(262, 3, 1, 1);
  entry(273, 4, count, offsetsAt);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, kRowsPerStrip);
  entry(279, 4, count, countsAt);
  entry(284, 3, 1, 1);
  entry(317, 3, 1, 2);
  put32(out, 0);
  for (const Bytes& s : strips) {
    put32(out, dataAt);
    dataAt += static_cast<std::uint32_t>(s.size());
  }
  for (const Bytes& s : strips) put32(out, static_cast<std::uint32_t>(s.size()));
  for (const Bytes& s : strips) out.insert(out.end(), s.begin(), s.end());
  return out;
}

void BM_LoadAndQuantify40MpTiff(benchmark::State& state) {
  static const Bytes bytes = blotTiff();
  const std::vector<std::string> known = {"img:0123456789abcdef"};
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Bytes copy = bytes;  // the engine takes the file's bytes over; the copy is not the load's
    const double before = statusMiB("VmRSS:");
    resetPeak();
    state.ResumeTiming();

    const tsy::measured::HeldImage image = tsy::measured::loadHeldImage("blot.tif", std::move(copy), known);
    nlohmann::json spec = tsy::measured::toJson(tsy::measured::suggestedSpec(image));
    spec["lanes"] = 12;
    const tsy::measured::LaneWorkup w = tsy::measured::laneWorkUp(&image, spec, tsy::Language::Zh);
    benchmark::DoNotOptimize(w.result.bands.data());

    state.PauseTiming();
    peak = std::max(peak, statusMiB("VmHWM:") - before);
    if (image.refused || w.result.bands.size() != 12) state.SkipWithError("unexpected result");
    state.ResumeTiming();
  }
  const double samplesMiB = static_cast<double>(kWidth) * kHeight * 2 / (1 << 20);
  state.counters["fileMiB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["peakAddedMiB"] = peak;
  state.counters["peakPerSamples"] = peak / samplesMiB;
}
BENCHMARK(BM_LoadAndQuantify40MpTiff)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
