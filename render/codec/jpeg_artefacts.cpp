/*
 * Reproduces the loss of JPEG compression on float RGB without writing a JPEG. An entry point
 * turns a quality or preset into 64 quantisation steps for luminance and chrominance, stores them
 * in a BlockCoder and runs it over the image. Each 8 x 8 block is converted to YCbCr, transformed,
 * rounded to multiples of its steps, transformed back and written over its source. The cosine
 * basis is shared by all runs, while the work arrays belong to one coder.
 */
#include "render/codec/jpeg_artefacts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/random/dmath.h"
#include "engine/text/number_text.h"

namespace tsy {

namespace {

using Block = std::array<double, 64>;

// ITU-T T.81 Annex K, tables K.1 (luminance) and K.2 (chrominance), row by row.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Indexed as row x 8 + column like the blocks, not in the zigzag order a JPEG file uses for its
// tables.
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// basis[k][n] = c(k) cos((2n + 1) k pi / 16), c(0) = sqrt(1/8), c(k) = sqrt(2/8).
const std::array<std::array<double, 8>, 8>& dctBasis() {
  // Built once, on the first call. The factors c(k) make the rows orthonormal, so the inverse
  // transform can use the same table with its indices swapped.
  static const auto basis = [] {
    std::array<std::array<double, 8>, 8> b{};
    for (int k = 0; k < 8; ++k) {
      const double c = k == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8);
      for (int n = 0; n < 8; ++n) b[k][n] = c * dmath::cos((2 * n + 1) * k * dmath::pi / 16);
    }
    return b;
  }();
  return basis;
}

// The work arrays of one image pass, reused for every block.
struct BlockCoder {
  Block y{}, cb{}, cr{}, scratch{};
  // Must be filled before run: quantise divides by these values, and they start as zeros.
  JpegSteps steps{};

  // Forward DCT, quantisation to the step grid, inverse DCT, in place.
  void quantise(Block& block, const std::array<double, 64>& step) {
    const auto& b = dctBasis();
    for (int r = 0; r < 8; ++r) {  // rows
      for (int k = 0; k < 8; ++k) {
        double s = 0;
        for (int n = 0; n < 8; ++n) s += b[k][n] * block[r * 8 + n];
        scratch[r * 8 + k] = s;
      }
    }
    for (int c = 0; c < 8; ++c) {  // columns
      for (int k = 0; k < 8; ++k) {
        double s = 0;
        for (int n = 0; n < 8; ++n) s += b[k][n] * scratch[n * 8 + c];
        // This rounding is the only lossy step of the transform. A flat block of 10 has a first
        // coefficient of 80; with step 2.56, 80 / 2.56 = 31.25 becomes 31, giving 79.36 and a flat
        // 9.92 after the inverse. Writing into block is fine here because the sums read only
        // scratch.
        block[k * 8 + c] = roundHalfUp(s / step[k * 8 + c]) * step[k * 8 + c];
      }
    }
    for (int c = 0; c < 8; ++c) {  // inverse, columns
      for (int n = 0; n < 8; ++n) {
        double s = 0;
        for (int k = 0; k < 8; ++k) s += b[k][n] * block[k * 8 + c];
        scratch[n * 8 + c] = s;
      }
    }
    for (int r = 0; r < 8; ++r) {  // inverse, rows
      for (int n = 0; n < 8; ++n) {
        double s = 0;
        for (int k = 0; k < 8; ++k) s += b[k][n] * scratch[r * 8 + k];
        block[r * 8 + n] = s;
      }
    }
  }

  void run(std::span<float> rgb, std::uint32_t width, std::uint32_t height, bool clampInput, bool subsampleChroma) {
    // The product is taken in 64 bits. A longer buffer is accepted, and values beyond the image
    // stay untouched.
    if (rgb.size() / 3 < std::uint64_t{width} * height) throw InternalFault("JPEG simulation: RGB buffer too short");
    const auto level = [clampInput](float v) {
      const double d = v;
      return (clampInput ? std::clamp(d, 0.0, 1.0) : d) * 255;
    };
    for (std::uint32_t by = 0; by < height; by += 8) {
      for (std::uint32_t bx = 0; bx < width; bx += 8) {
        for (int i = 0; i < 64; ++i) {
          // Blocks cut by the edge repeat the last column and row: at width 10 the second block
          // reads columns 8, 9, 9, 9 and so on. These pixels belong to the same block, so no
          // result already written is read back as input.
          const std::size_t x = std::min<std::uint32_t>(bx + i % 8, width - 1);
          const std::size_t yy = std::min<std::uint32_t>(by + i / 8, height - 1);
          const float* p = rgb.data() + (yy * width + x) * 3;
          const double r = level(p[0]);
          const double g = level(p[1]);
          const double b = level(p[2]);
          // Luminance is shifted by 128 to centre it on zero. The chroma weights sum to zero, so
          // grey gives no chroma and needs no shift.
          y[i] = 0.299 * r + 0.587 * g + 0.114 * b - 128;
          cb[i] = -0.168736 * r - 0.331264 * g + 0.5 * b;
          cr[i] = 0.5 * r - 0.418688 * g - 0.081312 * b;
        }
        if (subsampleChroma) {
          // Must come before quantisation. The averaged block keeps its 64 values, so the same
          // transform serves both chroma modes.
          averageQuads(cb);
          averageQuads(cr);
        }
        quantise(y, steps.luminance);
        quantise(cb, steps.chrominance);
        quantise(cr, steps.chrominance);
        for (int i = 0; i < 64; ++i) {
          const std::uint32_t x = bx + i % 8;
          const std::uint32_t yy = by + i / 8;
          // Positions that only padded the block have no pixel to write to.
          if (x >= width || yy >= height) continue;
          float* p = rgb.data() + (std::size_t{yy} * width + x) * 3;
          const double luma = y[i] + 128;
          // Results are limited to 0-1 even when the inputs were not, since rounding coefficients
          // can overshoot.
          p[0] = static_cast<float>(std::clamp((luma + 1.402 * cr[i]) / 255, 0.0, 1.0));
          p[1] = static_cast<float>(std::clamp((luma - 0.344136 * cb[i] - 0.714136 * cr[i]) / 255, 0.0, 1.0));
          p[2] = static_cast<float>(std::clamp((luma + 1.772 * cb[i]) / 255, 0.0, 1.0));
        }
      }
    }
  }

  // 4:2:0 chroma: each 2 x 2 group of the block takes its mean.
  static void averageQuads(Block& block) {
    for (int r = 0; r < 8; r += 2) {
      for (int c = 0; c < 8; c += 2) {
        const int i = r * 8 + c;
        const double mean = (block[i] + block[i + 1] + block[i + 8] + block[i + 9]) / 4;
        // Values 1, 3, 5 and 7 all become 4.
        block[i] = block[i + 1] = block[i + 8] = block[i + 9] = mean;
      }
    }
  }
};

}  // namespace

JpegPreset jpegPresetFromStyle(std::string_view value) {
  if (value == "92") return JpegPreset::q92;
  if (value == "84") return JpegPreset::q84;
  return JpegPreset::none;
}

JpegSteps jpegQualitySteps(double quality) {
  // Both formulas give 100 at quality 50, which leaves the tables unscaled. Quality 92 gives 16,
  // so the entry 16 becomes 2.56; quality 10 gives 500, so 99 becomes 495 and is cut to 255. Steps
  // stay fractional.
  const double scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  JpegSteps steps{};
  for (int i = 0; i < 64; ++i) {
    steps.luminance[i] = std::clamp(kLuminance[i] * scale / 100, 1.0, 255.0);
    steps.chrominance[i] = std::clamp(kChrominance[i] * scale / 100, 1.0, 255.0);
  }
  return steps;
}

JpegSteps jpegPresetSteps(JpegPreset preset) {
  // Every preset but q84 gets 0.28, including none, which simulateJpegPreset returns on before
  // asking for steps. No upper limit is needed: the largest entry, 121, gives 77.
  const double f = preset == JpegPreset::q84 ? 0.64 : 0.28;
  JpegSteps steps{};
  for (int i = 0; i < 64; ++i) {
    steps.luminance[i] = std::max(1.0, roundHalfUp(kLuminance[i] * f));
    steps.chrominance[i] = std::max(1.0, roundHalfUp(kChrominance[i] * f));
  }
  return steps;
}

void simulateJpegArtefacts(std::span<float> rgb, std::uint32_t width, std::uint32_t height, double quality) {
  // Written as a negated range so that NaN also returns early. An empty image must stop here too,
  // as run subtracts 1 from width and height.
  if (!(quality > 0 && quality < 100) || width == 0 || height == 0) return;
  BlockCoder coder;
  coder.steps = jpegQualitySteps(quality);
  coder.run(rgb, width, height, true, false);
}

void simulateJpegPreset(std::span<float> rgb, std::uint32_t width, std::uint32_t height, JpegPreset preset) {
  if (preset == JpegPreset::none || width == 0 || height == 0) return;
  BlockCoder coder;
  coder.steps = jpegPresetSteps(preset);
  // Inputs outside 0-1 enter the transform as they are, so they can affect their whole block; only
  // the results are clamped.
  coder.run(rgb, width, height, false, preset == JpegPreset::q84);
}

}  // namespace tsy
