/*
 * Chooses a round length for a microscope scale bar and draws the bar with its label into a float
 * image. niceBarLength and simpleNiceLength turn micrometres per pixel into a BarLength holding
 * the length, its pixels and its label. cornerScaleBar draws such a result, kept inside one
 * quarter of the image, while stripScaleBar takes its pixel length and colours from a StripBar and
 * returns the box it touched. Margins, thickness and text grow with a scale factor but have lower
 * limits, so small images still get a visible bar.
 */
#include "render/surface/scale_bar.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/text/number_text.h"
#include "render/surface/pixel_ops.h"
#include "render/surface/stroke_font.h"

namespace tsy {
namespace {

// Reads a setting as a whole-text number; NaN when it is not one.
double settingNumber(std::string_view text) {
  // On a text of spaces only, find_last_not_of returns npos and npos + 1 wraps to 0, giving an
  // empty view. The min in the next line then keeps substr from starting past the end.
  const std::string_view trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
  const std::string_view t = trimmed.substr(std::min(trimmed.find_first_not_of(' '), trimmed.size()));
  double v = NAN;
  if (t.empty()) return v;
  const char* first = t.data();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  // Anything left over rejects the whole text, so "5 px" is NaN and not 5. Infinity can still come
  // through; niceBarLength tests for it.
  if (ec != std::errc() || end != t.data() + t.size()) return NAN;
  return v;
}

double readBack(const std::string& digits) {
  double v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

std::string lengthLabel(double um) {
  if (um >= 1000) return threeDigitText(um / 1000) + " mm";
  return threeDigitText(um) + " µm";
}

// NaN fails the comparison too, so it also becomes 1.
double scaleFactor(double scale) { return scale > 0 ? scale : 1; }

// Clamped first, because converting a double outside the range of int is undefined.
int roundedInt(double v) { return static_cast<int>(std::clamp(roundHalfUp(v), -1e9, 1e9)); }

}  // namespace

// Rounds to three significant digits; zero and non-finite values skip the search for the leading
// digit, which needs a finite magnitude above zero.
std::string threeDigitText(double value) {
  if (!std::isfinite(value) || value == 0) return numberText(value);
  const double magnitude = std::fabs(value);
  // Decimal exponent of the leading digit, from exact powers of ten.
  int exponent = 0;
  double power = 1;
  while (magnitude >= power * 10 && exponent < 300) {
    power *= 10;
    ++exponent;
  }
  while (magnitude < power && exponent > -300) {
    power /= 10;
    --exponent;
  }
  // 12.345 has exponent 1 and keeps 1 decimal, giving 12.3; 0.01234 has exponent -2 and keeps 4,
  // giving 0.0123.
  const int decimals = 2 - exponent;
  if (decimals >= 0) return numberText(readBack(fixedText(value, decimals)));
  // Larger numbers are rounded in units of a power of ten: 12345 has exponent 4, so the unit is
  // 100, 123.45 rounds to 123 and the result is 12300.
  double unit = 1;
  for (int i = 0; i < -decimals; ++i) unit *= 10;
  return numberText(readBack(fixedText(value / unit, 0)) * unit);
}

std::optional<BarLength> niceBarLength(double umPerPixel, double imageWidth, std::string_view setting,
                                       double customLength) {
  // Written as negated comparisons so that NaN is refused as well.
  if (!(umPerPixel > 0) || !(imageWidth >= 24)) return std::nullopt;
  const double requested = setting == "custom" ? customLength : settingNumber(setting);
  if (std::isfinite(requested) && requested > 0) {
    const double px = requested / umPerPixel;
    // A requested length is used only between 6 pixels and 60 % of the image width; otherwise the
    // automatic choice below takes over.
    if (px <= 0.6 * imageWidth && px >= 6) return BarLength{requested, px, lengthLabel(requested)};
  }
  // The largest 1-2-5 step within 22 % of the width wins: 1000 pixels at 0.5 µm each allow 110 µm,
  // so the bar is 100 µm or 200 pixels long.
  const double limit = 0.22 * imageWidth * umPerPixel;
  static constexpr double kDecades[] = {0.01, 0.1, 1, 10, 100, 1000, 10000, 100000};
  static constexpr double kSteps[] = {1, 2, 5};
  double best = 0;
  for (double decade : kDecades) {
    for (double step : kSteps) {
      const double candidate = step * decade;
      if (candidate <= limit && candidate > best) best = candidate;
    }
  }
  if (best == 0) return std::nullopt;
  return BarLength{best, best / umPerPixel, lengthLabel(best)};
}

BarLength simpleNiceLength(double widthPx, double umPerPixel, double fraction) {
  const double v = widthPx * umPerPixel * fraction;
  if (!(v >= 0.01) || !std::isfinite(v)) return {0, 0, "0 µm"};
  // Candidates are whole hundredths of a µm, so 0.01, 0.02 and 0.05 are exact steps.
  const double hundredths = v * 100;
  double best = 1;
  // 400 pixels at 0.1 µm with a fraction of 0.2 give 8 µm, or 800 hundredths; the best step is
  // 500, so the bar is 5 µm or 50 pixels long.
  for (double decade = 1; decade <= hundredths; decade *= 10) {
    for (double step : {1.0, 2.0, 5.0}) {
      if (step * decade <= hundredths) best = std::max(best, step * decade);
    }
  }
  const double um = best / 100;
  return {um, um / umPerPixel, numberText(um) + " µm"};
}

std::optional<BarCorner> barCornerFromName(std::string_view name) {
  if (name == "bl") return BarCorner::BottomLeft;
  if (name == "br") return BarCorner::BottomRight;
  if (name == "tl") return BarCorner::TopLeft;
  if (name == "tr") return BarCorner::TopRight;
  return std::nullopt;
}

std::optional<BarTone> barToneFromName(std::string_view name) {
  if (name == "light") return BarTone::Light;
  if (name == "dark") return BarTone::Dark;
  return std::nullopt;
}

void cornerScaleBar(const FloatImageView& image, double scale, const BarLength& bar, BarCorner corner,
                    BarTone tone) {
  static constexpr Rgb kWhite = {1, 1, 1};
  static constexpr Rgb kInk = {0.04, 0.04, 0.04};
  const Rgb& fg = tone == BarTone::Light ? kWhite : kInk;
  const Rgb& outline = tone == BarTone::Light ? kInk : kWhite;
  const double k = scaleFactor(scale);
  const double fontSize = std::max(7.0, roundHalfUp(12 * k));
  const int thickness = std::max(2, roundedInt(4 * k));
  const int margin = std::max(4, roundedInt(14 * k));
  const int barLength = std::max(2, roundedInt(bar.px));
  const int gap = std::max(2, roundedInt(4 * k));

  const StrokeTextSize label = strokeFontMeasure(bar.label, fontSize);
  const int blockWidth = std::max(barLength, label.width);
  const int blockHeight = label.height + gap + thickness;
  const bool right = corner == BarCorner::BottomRight || corner == BarCorner::TopRight;
  const bool bottom = corner == BarCorner::BottomLeft || corner == BarCorner::BottomRight;
  const int blockX = right ? image.width - margin - blockWidth : margin;
  const int blockY = bottom ? image.height - margin - blockHeight : margin;

  // Rounding up gives the middle column to the left half: a width of 5 splits into 0..3 and 3..5.
  // Rows split the same way, so bars in different corners never overlap.
  const int midX = (image.width + 1) / 2;
  const int midY = (image.height + 1) / 2;
  const PixelBox quarter{right ? midX : 0, bottom ? midY : 0, right ? image.width : midX,
                         bottom ? image.height : midY};
  auto fillClipped = [&](int x0, int y0, int x1, int y1, const Rgb& colour) {
    fillRectangle(image, std::max(x0, quarter.x0), std::max(y0, quarter.y0), std::min(x1, quarter.x1),
                  std::min(y1, quarter.y1), colour);
  };

  const int barX = blockX + (blockWidth - barLength) / 2;
  const int barY = blockY + label.height + gap;
  // The outline is one pixel larger on every side and must be drawn first, or it would cover the
  // bar.
  fillClipped(barX - 1, barY - 1, barX + barLength + 1, barY + thickness + 1, outline);
  fillClipped(barX, barY, barX + barLength, barY + thickness, fg);

  StrokeTextStyle style;
  style.colour = fg;
  style.halo = outline;
  style.clip = quarter;
  style.antiAlias = true;
  strokeFontDraw(image, blockX + (blockWidth - label.width) / 2.0, blockY, bar.label, fontSize, style);
}

PixelBox stripScaleBar(const FloatImageView& image, const StripBar& bar) {
  const double k = scaleFactor(bar.scale);
  const int a = std::max(4, roundedInt(14 * k));
  const int thickness = std::max(2, roundedInt(3.5 * k));
  // Keeps the margin a on both sides where the image is wide enough, but never drops below one
  // pixel.
  const int length = std::max(1, std::min(image.width - 2 * a, roundedInt(bar.lengthPx)));
  const int barTop = image.height - a - thickness;
  fillRectangle(image, a, barTop, a + length, image.height - a, bar.color);
  PixelBox box{a, barTop, a + length, image.height - a};
  if (bar.label.empty()) return box;

  const double fontSize = std::max(7.0, roundHalfUp(11.5 * k));
  const StrokeTextSize size = strokeFontMeasure(bar.label, fontSize);
  // A label wider than the bar starts at the bar's left end instead of being centred, and its clip
  // is then widened to the text plus 2 pixels.
  const bool fits = size.width <= length;
  const double x = fits ? a + (length - size.width) / 2.0 : a;
  const int top = barTop - std::max(2, roundedInt(3.5 * k)) - size.height;
  StrokeTextStyle style;
  style.colour = bar.color;
  style.halo = bar.haloColor;
  style.antiAlias = bar.antiAlias;
  // The clip ends at barTop, so the label's halo cannot paint over the bar.
  style.clip = PixelBox{a, 0, fits ? a + length : a + size.width + 2, barTop};
  return unite(box, strokeFontDraw(image, x, top, bar.label, fontSize, style));
}

}  // namespace tsy
