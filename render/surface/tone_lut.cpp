/*
 * Builds tables of 4097 RGB entries and paints float planes through them. The three table makers
 * differ in the colour function they hand to build, which passes it the gamma-corrected level.
 * applyLut then turns a plane value into an entry number with toneIndex and copies that entry into
 * the image, so the colour formula runs once per level and not once per pixel. The gel tints are a
 * separate fixed list.
 */
#include "render/surface/tone_lut.h"

#include <algorithm>
#include <array>

#include "engine/base/failure.h"
#include "engine/random/dmath.h"
#include "engine/text/number_text.h"

namespace tsy {
namespace {

// (i / 4096)^(1 / gamma). pow(x, 1) is x exactly; skip the rounding of exp(log x) there.
double level(int i, double gamma) {
  const double x = static_cast<double>(i) / ToneLut::kLevels;
  if (gamma == 1) return x;
  return dmath::pow(x, 1 / gamma);
}

template <typename Colour>
ToneLut build(double gamma, Colour colourAt) {
  // Written as a negation so that a NaN gamma throws too.
  if (!(gamma > 0)) throw InternalFault("ToneLut: gamma must be positive");
  ToneLut lut;
  lut.rgb.resize((ToneLut::kLevels + 1) * 3);
  for (int i = 0; i <= ToneLut::kLevels; ++i) {
    const std::array<double, 3> c = colourAt(level(i, gamma));
    for (int k = 0; k < 3; ++k) lut.rgb[static_cast<std::size_t>(i) * 3 + k] = static_cast<float>(c[k]);
  }
  return lut;
}

}  // namespace

ToneLut greyRampLut(double lo, double hi, double gamma) {
  return build(gamma, [&](double g) {
    const double v = lo + (hi - lo) * g;
    return std::array<double, 3>{v, v, v};
  });
}

ToneLut glowLut(const Rgb& colour, double gamma, const Rgb& floor) {
  return build(gamma, [&](double a) {
    // Bleaching weight: 0 up to a = 0.7, 1 at a = 1. A pure red dye on the default floor at a =
    // 0.85 has w = 0.5, so its green channel is 0.02 + 0.98 * 0.85 * 0.425, about 0.374.
    const double w = a > 0.7 ? (a - 0.7) / 0.3 : 0;
    std::array<double, 3> c{};
    for (int k = 0; k < 3; ++k) c[k] = floor[k] + (1 - floor[k]) * a * (colour[k] + (1 - colour[k]) * w * 0.85);
    return c;
  });
}

ToneLut absorbanceLut(const Rgb& paper, const Rgb& absorbances, double k, double gamma) {
  return build(gamma, [&](double g) {
    std::array<double, 3> c{};
    for (int j = 0; j < 3; ++j) c[j] = paper[j] * dmath::exp(-absorbances[j] * g * k);
    return c;
  });
}

int toneIndex(float v) {
  // NaN has to leave here, because converting it to int below would be undefined.
  if (!(v > 0)) return 0;
  if (v >= 1) return ToneLut::kLevels;
  return static_cast<int>(roundHalfUp(static_cast<double>(v) * ToneLut::kLevels));
}

void applyLut(std::span<const float> plane, const ToneLut& lut, const FloatImageView& out,
              std::size_t from, std::size_t to) {
  if (lut.rgb.size() != (ToneLut::kLevels + 1) * 3) throw InternalFault("applyLut: malformed ToneLut");
  const std::size_t pixels = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  // Cuts an oversized end to the plane and the image; from stays as given, and from >= to writes
  // nothing.
  to = std::min({to, plane.size(), pixels});
  const float* table = lut.rgb.data();
  for (std::size_t i = from; i < to; ++i) {
    const float* entry = table + static_cast<std::size_t>(toneIndex(plane[i])) * 3;
    float* dst = out.rgb + i * 3;
    dst[0] = entry[0];
    dst[1] = entry[1];
    dst[2] = entry[2];
  }
}

std::span<const GelStain> gelStains() {
  // Static storage keeps the returned span valid after the call.
  static constexpr GelStain kStains[] = {
      {"grey", "灰度", {1, 1, 1}},
      {"etbr", "橙红（EB）", {1, 0.55, 0.3}},
      {"green", "绿色（SYBR 类）", {0.45, 1, 0.5}},
  };
  return kStains;
}

}  // namespace tsy
