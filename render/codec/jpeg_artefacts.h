// Degrades a synthetic RGB float image with the blocking and ringing of JPEG compression:
// 8 x 8 DCT blocks quantised with the standard tables, computed deterministically in doubles.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tsy {

// Quality settings offered to users as the "jpegQuality" style field.
enum class JpegPreset { none, q92, q84 };

// "92" and "84" give their presets; anything else (such as "none") gives none.
JpegPreset jpegPresetFromStyle(std::string_view value);

// Quantisation steps of the 64 DCT coefficients, row by row, luminance and chrominance.
struct JpegSteps {
  std::array<double, 64> luminance;
  std::array<double, 64> chrominance;
};

// Standard tables x s / 100 clamped to 1-255, s = 5000 / q below 50, else 200 - 2q.
JpegSteps jpegQualitySteps(double quality);

// max(1, round(table entry x f)) with f = 0.64 for Q84 and 0.28 for Q92.
JpegSteps jpegPresetSteps(JpegPreset preset);

// In place on width x height RGB values (3 per pixel, 0-1); nothing unless 0 < quality < 100.
void simulateJpegArtefacts(std::span<float> rgb, std::uint32_t width, std::uint32_t height, double quality);

// The preset variant: steps scaled by 0.64 (Q84, with 4:2:0 chroma) or 0.28 (Q92), inputs not clamped.
void simulateJpegPreset(std::span<float> rgb, std::uint32_t width, std::uint32_t height, JpegPreset preset);

}  // namespace tsy
