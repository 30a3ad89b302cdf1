/*
 * Finds a tag font whose ink is high enough for a given reference size, and paints the tag as a
 * filled, outlined box with text. drawTag calls tagMetrics itself, so a caller that reserves room
 * beforehand must pass the same scale, text and reference size to both. Both functions save and
 * restore the surface around their changes.
 */
#include "render/frame/corner_tag.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/text/number_text.h"
#include "render/scene/font_lists.h"
#include "render/scene/scene_painter.h"

namespace tsy {

// Unknown names fall back instead of failing: "bl" shares the top left with "tl", any other corner
// is top right, and any tone but "light" is dark.
TagStyle normaliseTagStyle(std::string_view corner, std::string_view tone) {
  TagStyle style;
  style.corner = corner == "tl" || corner == "bl" ? TagCorner::TopLeft : TagCorner::TopRight;
  style.tone = tone == "light" ? TagTone::Light : TagTone::Dark;
  return style;
}

std::string_view tagCornerName(TagCorner corner) { return corner == TagCorner::TopLeft ? "tl" : "tr"; }
std::string_view tagToneName(TagTone tone) { return tone == TagTone::Light ? "light" : "dark"; }

std::string_view tagText(Language lang) { return lang == Language::En ? kTagTextEn : kTagTextZh; }

TagMetrics tagMetrics(DrawingSurface& surface, double scale, std::string_view text, double referenceSize) {
  const std::string label(text);
  const double minimum = std::max(9.0, roundHalfUp(11 * scale));
  const double required = 0.03 * referenceSize;
  // For a reference of 240 at scale 1 the minimum is 11 and 8.4 / 0.72 rounds up to 12, so the
  // search starts at 12 and wants 8.28 px of ink.
  double font = std::max(minimum, std::ceil(0.035 * referenceSize / 0.72));
  TextMetrics m;
  // Ascents are measured from the alphabetic baseline, whatever the surface was last set to.
  surface.save();
  surface.setTextBaseline("alphabetic");
  for (int step = 0;; ++step) {
    surface.setFont(fontShorthand(600, font, kCjkFontList));
    m = surface.measureText(label);
    // After 64 enlargements the font is accepted even if its ink is still too low, which bounds
    // the loop.
    if (m.ascent + m.descent >= 1.15 * required || step == 64) break;
    font += 1;
  }
  surface.restore();
  TagMetrics out;
  out.fontPx = font;
  out.inkHeight = m.ascent + m.descent;
  out.ascent = m.ascent;
  out.padX = roundHalfUp(0.58 * font);
  out.padY = roundHalfUp(0.38 * font);
  out.width = std::ceil(m.width + 2 * out.padX);
  out.height = std::ceil(out.inkHeight + 2 * out.padY);
  out.requiredHeight = required;
  return out;
}

TagReport drawTag(DrawingSurface& surface, const FigureRect& area, const TagStyle& style, double scale,
                  std::string_view text, double referenceSize) {
  const TagMetrics m = tagMetrics(surface, scale, text, referenceSize);
  const double inset = roundHalfUp(0.02 * referenceSize);
  // The inset shrinks to half the free space when the area is tight, but not below 1. An area 4 px
  // taller than the box limits iy to 2.
  const double ix = std::max(1.0, std::min(std::floor(std::max(0.0, area.width - m.width) / 2), inset));
  const double iy = std::max(1.0, std::min(std::floor(std::max(0.0, area.height - m.height) / 2), inset));
  const double x = style.corner == TagCorner::TopLeft
                       ? roundHalfUp(area.x + ix)
                       : roundHalfUp(area.x + ix + std::max(0.0, area.width - 2 * ix - m.width));
  const double y = roundHalfUp(area.y + iy);
  const bool dark = style.tone == TagTone::Dark;

  surface.save();
  surface.beginPath();
  surface.rect(area.x, area.y, area.width, area.height);
  surface.clip();
  surface.setFillStyle(dark ? "rgba(38,42,48,0.82)" : "rgba(232,235,240,0.96)");
  surface.fillRect(x, y, m.width, m.height);
  surface.setStrokeStyle(dark ? "rgba(255,255,255,0.68)" : "rgba(24,28,34,0.65)");
  surface.setLineWidth(std::max(1.0, m.fontPx / 14));
  // The half-pixel offset centres a 1 px outline on the box's edge pixels, inside the filled area.
  surface.strokeRect(x + 0.5, y + 0.5, m.width - 1, m.height - 1);
  surface.setFont(fontShorthand(600, m.fontPx, kCjkFontList));
  surface.setFillStyle(dark ? "rgb(255,255,255)" : "rgb(17,19,24)");
  surface.setLineJoin("round");
  surface.setTextAlign("left");
  surface.setTextBaseline("alphabetic");
  surface.fillText(std::string(text), x + m.padX, y + m.padY + m.ascent);
  surface.restore();
  return {"corner", m.fontPx, m.inkHeight, m.requiredHeight};
}

}  // namespace tsy
