// ToneLut: intensity-to-colour lookup tables that turn single-channel float planes into
// RGB images (gels, fluorescence, stains), and the gel stain tints.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "render/surface/float_image.h"

namespace tsy {

// 4097 RGB entries; entry i is the colour of intensity level i / 4096.
struct ToneLut {
  static constexpr int kLevels = 4096;
  std::vector<float> rgb;  // (kLevels + 1) * 3 values
};

// All channels lo + (hi - lo) * g(i), with g(i) = (i / 4096)^(1 / gamma). An inverted gel
// uses lo 0.96, hi 0.04.
ToneLut greyRampLut(double lo, double hi, double gamma = 1);

// Fluorescence glow: dark floor, the dye colour, bleaching towards white above 70 %.
ToneLut glowLut(const Rgb& colour, double gamma = 1, const Rgb& floor = {0.02, 0.02, 0.02});

// Beer-Lambert colour of a stain on paper: paper_c * exp(-absorbance_c * g(i) * k).
ToneLut absorbanceLut(const Rgb& paper, const Rgb& absorbances, double k = 1, double gamma = 1);

// Index of an intensity: 0 for v <= 0 or NaN, 4096 for v >= 1, else round(v * 4096).
int toneIndex(float v);

// Colours the pixels from..to-1 of out from the plane values at the same indexes.
void applyLut(std::span<const float> plane, const ToneLut& lut, const FloatImageView& out,
              std::size_t from, std::size_t to);

// A display tint for nucleic-acid gels.
struct GelStain {
  std::string_view id;
  std::string_view label;
  Rgb tint;
};

// grey, etbr, green.
std::span<const GelStain> gelStains();

}  // namespace tsy
