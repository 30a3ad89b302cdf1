// Raster figure painting: a 2000 x 1500 scene of 10,000 primitives through the scene
// painter onto the Cairo surface (target: at most 150 ms), text alone, and pixel read-back.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/random/random_generator.h"
#include "render/scene/font_lists.h"
#include "render/scene/scene_painter.h"
#include "render/surface/raster_surface.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// A dense chart-like scene, 10,000 primitives in all: background, axis-aligned grid
// lines (half dashed), ticks, error bars and whiskers, a few diagonal connectors, bars,
// scatter points, polylines and tick labels in Chinese and Latin, some rotated.
tsy::Scene figureScene() {
  // Everything random in the scene comes from this one generator, so adding, removing or
  // reordering a draw changes all the primitives after it.
  tsy::RandomGenerator g = tsy::RandomStream("BN-2026-0001", "surface-bench", "0.1.0").stream({"scene"});
  const char* palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "rgba(0,0,0,0.35)"};
  const char* words[] = {"对照组", "Group 1", "处理 24 h", "P < 0.05", "细胞活力 (%)", "IC50 = 3.2 µM"};
  tsy::Scene scene;
  scene.push_back(tsy::RectPrimitive{0, 0, kWidth, kHeight, "#ffffff", std::nullopt, 1});
  // Each call advances the generator. The calls written straight into braced initialisers below
  // still run in a fixed order, because C++ evaluates the items of a braced list from left to
  // right.
  auto x = [&] { return g.uniform() * kWidth; };
  auto y = [&] { return g.uniform() * kHeight; };
  for (int i = 0; i < 300; ++i) {  // grid lines across the plot
    std::vector<double> dash;
    if (i % 2 == 0) dash = {4, 3};
    // Direction and dashing vary independently: every third line is vertical (100 of 300), while
    // every second one is dashed (150).
    if (i % 3 == 0) {
      const double gx = x();
      scene.push_back(tsy::LinePrimitive{gx, 0, gx, kHeight, palette[5], 1, dash});
    } else {
      const double gy = y();
      scene.push_back(tsy::LinePrimitive{0, gy, kWidth, gy, palette[5], 1, dash});
    }
  }
  for (int i = 0; i < 1600; ++i) {  // ticks, error bars, whiskers
    const double x1 = x();
    const double y1 = y();
    const double length = 4 + g.uniform() * 60;
    const bool vertical = i % 2 == 0;
    // Only one end coordinate is moved, so the line stays exactly vertical or horizontal. The
    // widths cycle through 1, 1.5 and 2.
    scene.push_back(tsy::LinePrimitive{x1, y1, vertical ? x1 : x1 + length, vertical ? y1 + length : y1,
                                       palette[i % 5], 1 + (i % 3) * 0.5, {}});
  }
  for (int i = 0; i < 100; ++i) {  // connectors and brackets at an angle
    const double x1 = x();
    const double y1 = y();
    scene.push_back(tsy::LinePrimitive{x1, y1, x1 + g.uniform() * 300 - 150, y1 + g.uniform() * 300 - 150,
                                       palette[i % 5], 1.5, {}});
  }
  for (int i = 0; i < 1500; ++i) {
    scene.push_back(tsy::RectPrimitive{x(), y(), 5 + g.uniform() * 60, 5 + g.uniform() * 200, palette[i % 5], "#000000", 1});
  }
  for (int i = 0; i < 4000; ++i) {
    scene.push_back(tsy::CirclePrimitive{x(), y(), 2 + g.uniform() * 4, palette[i % 5], "#000000", 0.75});
  }
  for (int i = 0; i < 500; ++i) {
    tsy::PathPrimitive path;
    double px = x();
    double py = y();
    for (int k = 0; k < 20; ++k) {
      path.points.push_back({px, py});
      // The x step lies between -10 and 30 and averages 10, so a path drifts to the right, while
      // the y step averages 0 and only wanders.
      px += g.uniform() * 40 - 10;
      py += g.uniform() * 40 - 20;
    }
    // Every fifth path is closed and gets a translucent fill, 100 of the 500; the others are
    // stroked only.
    path.close = i % 5 == 0;
    if (path.close) path.fill = "rgba(78,121,167,0.2)";
    path.stroke = palette[i % 5];
    path.width = 1.5;
    scene.push_back(path);
  }
  const tsy::TextAnchor anchors[] = {tsy::TextAnchor::Start, tsy::TextAnchor::Middle, tsy::TextAnchor::End};
  const tsy::TextBaseline baselines[] = {tsy::TextBaseline::Alphabetic, tsy::TextBaseline::Middle,
                                         tsy::TextBaseline::Top};
  // The odd count brings the total to 10,000: 1 background + 300 + 1600 + 100 + 1500 + 4000 + 500
  // + 1999. Change it together with the other loops.
  for (int i = 0; i < 1999; ++i) {
    // Sizes cycle through 10, 12, 14 and 16. Anchor and baseline share the index i % 3, so three
    // of their nine combinations occur.
    tsy::TextPrimitive text{x(), y(), words[i % 6], 10 + static_cast<double>(i % 4) * 2, anchors[i % 3],
                            baselines[i % 3], "#222222", i % 7 == 0 ? 700 : 400, std::nullopt};
    if (i % 10 == 0) text.rotate = -90.0;
    scene.push_back(text);
  }
  return scene;
}

void BM_PaintFigureScene(benchmark::State& state) {
  const tsy::Scene scene = figureScene();
  for (auto _ : state) {
    // A new surface for each pass keeps earlier paint from piling up, and its creation is part of
    // the measured time.
    tsy::RasterSurface surface(kWidth, kHeight);
    tsy::paintScene(surface, scene);
    benchmark::DoNotOptimize(surface.cairoSurface());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.size()));
}
BENCHMARK(BM_PaintFigureScene)->Unit(benchmark::kMillisecond);

void BM_FillTextLabels(benchmark::State& state) {
  tsy::RasterSurface surface(kWidth, kHeight);
  const std::string font = "400 12px " + std::string(tsy::kLatinFontList);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // Set again for each label although it does not change, so the timing covers the font call
      // as well as the text.
      surface.setFont(font);
      // The multipliers spread the labels over the canvas and the remainders keep their origins on
      // it: i = 100 lands at x = 3700 % 2000 = 1700, y = 5300 % 1500 = 800.
      surface.fillText(i % 2 == 0 ? "相对表达量" : "Relative expression", (i * 37) % kWidth, (i * 53) % kHeight);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FillTextLabels)->Unit(benchmark::kMillisecond);

void BM_ReadBackFigure(benchmark::State& state) {
  tsy::RasterSurface surface(kWidth, kHeight);
  // A finished figure is opaque: white background, translucent marks over it.
  surface.setFillStyle("#ffffff");
  surface.fillRect(0, 0, kWidth, kHeight);
  surface.setFillStyle("rgba(78,121,167,0.5)");
  surface.fillRect(100, 100, 800, 600);
  for (auto _ : state) {
    // The image is created inside the loop, so each pass pays for its storage as well as for
    // reading 3,000,000 pixels.
    tsy::RgbaImage pixels = surface.getImageData(0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(pixels.rgba.data());
  }
}
BENCHMARK(BM_ReadBackFigure)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
