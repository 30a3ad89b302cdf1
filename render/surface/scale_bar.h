// Scale bars for synthetic micrographs: choosing a round length and drawing bar and label
// into a float image with the stroke font.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "render/surface/float_image.h"

namespace tsy {

// A bar length in µm, its length in pixels, and its label ("20 µm", "1 mm").
struct BarLength {
  double length = 0;
  double px = 0;
  std::string label;
};

// The bar for a micrograph: the requested length (setting read as a number, or `custom`
// with customLength) when it is 6 px to 60 % of the image wide, else the largest 1-2-5
// length up to 22 % of the image. None without a positive scale or below 24 px of width.
std::optional<BarLength> niceBarLength(double umPerPixel, double imageWidth, std::string_view setting,
                                       double customLength = 100);

// The largest 1-2-5 length (in hundredths of a µm at the finest) up to width x µm per pixel
// x fraction; length 0 when that is below 0.01 µm.
BarLength simpleNiceLength(double widthPx, double umPerPixel, double fraction = 0.22);

// Corner of the image that holds a corner scale bar.
enum class BarCorner { BottomLeft, BottomRight, TopLeft, TopRight };

// `light` draws white on a dark outline, `dark` near-black on a white one.
enum class BarTone { Light, Dark };

// Draws bar and label in a corner, clipped to the quarter of the image holding that corner.
void cornerScaleBar(const FloatImageView& image, double scale, const BarLength& bar, BarCorner corner,
                    BarTone tone);

// Parses "bl", "br", "tl", "tr" and "light", "dark"; nullopt for anything else.
std::optional<BarCorner> barCornerFromName(std::string_view name);
std::optional<BarTone> barToneFromName(std::string_view name);

// A bar along the bottom-left edge, with an optional label above it.
struct StripBar {
  double lengthPx = 0;
  std::string label;
  double scale = 1;
  Rgb color = {1, 1, 1};
  std::optional<Rgb> haloColor;
  bool antiAlias = false;
};

// Draws the strip bar; returns the union of the bar and label boxes.
PixelBox stripScaleBar(const FloatImageView& image, const StripBar& bar);

// The length with 3 significant digits and no trailing zeros: 12.345 -> "12.3", 20 -> "20".
std::string threeDigitText(double value);

}  // namespace tsy
