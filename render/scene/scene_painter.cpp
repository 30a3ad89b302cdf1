/*
 * Paints scenes and finished panels onto a drawing surface. A vector panel sets up a clip and a
 * transform, then its primitives are painted in order, each by the painter for its type; a raster
 * panel is converted to bytes and copied as it is. Both kinds end by appending the rectangle they
 * took up to the caller's list. Primitives share the surface state, so each painter sets the
 * colours and widths it uses, and resets the dash list or smoothing it changed. A primitive with a
 * coordinate or size that is not finite is skipped whole, before the surface is touched.
 */
#include "render/scene/scene_painter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "render/scene/float_image.h"
#include "render/scene/font_lists.h"

namespace tsy {
namespace {

bool allFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// An empty list counts as finite, so a solid line with no dashes passes.
bool allFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The white space JavaScript's \s matches, by code point.
bool isJsSpace(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isAsciiWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position after any white space starting at pos.
std::size_t skipSpaces(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    // Decoding moves next past one character; pos follows only if that was a space, so the result
    // always stands at the start of a character or at the end of the text.
    std::size_t next = pos;
    if (!isJsSpace(decodeUtf8(text, next))) break;
    pos = next;
  }
  return pos;
}

void paintLine(DrawingSurface& s, const LinePrimitive& p) {
  if (!allFinite({p.x1, p.y1, p.x2, p.y2, p.width}) || !allFinite(p.dash)) return;
  s.beginPath();
  s.setLineDash(p.dash);
  s.moveTo(p.x1, p.y1);
  s.lineTo(p.x2, p.y2);
  s.setStrokeStyle(p.stroke);
  s.setLineWidth(p.width);
  s.stroke();
  // Back to solid, since the other painters stroke without setting a dash list and would inherit
  // this one.
  s.setLineDash({});
}

void paintRect(DrawingSurface& s, const RectPrimitive& p) {
  if (!allFinite({p.x, p.y, p.w, p.h, p.width})) return;
  if (p.fill) {
    s.setFillStyle(*p.fill);
    s.fillRect(p.x, p.y, p.w, p.h);
  }
  if (p.stroke) {
    s.setStrokeStyle(*p.stroke);
    s.setLineWidth(p.width);
    s.strokeRect(p.x, p.y, p.w, p.h);
  }
}

void paintCircle(DrawingSurface& s, const CirclePrimitive& p) {
  if (!allFinite({p.cx, p.cy, p.r, p.width})) return;
  s.beginPath();
  s.arc(p.cx, p.cy, p.r, 0, 2 * std::numbers::pi);
  if (p.fill) {
    s.setFillStyle(*p.fill);
    s.fill();
  }
  if (p.stroke) {
    s.setStrokeStyle(*p.stroke);
    s.setLineWidth(p.width);
    s.stroke();
  }
}

void paintPath(DrawingSurface& s, const PathPrimitive& p) {
  if (p.points.size() < 2 || !std::isfinite(p.width)) return;
  // Every point is checked before the path is begun, so one bad point drops the whole path rather
  // than leaving a part of it drawn.
  for (const ScenePoint& q : p.points) {
    if (!allFinite({q.x, q.y})) return;
  }
  s.beginPath();
  s.moveTo(p.points[0].x, p.points[0].y);
  for (std::size_t i = 1; i < p.points.size(); ++i) s.lineTo(p.points[i].x, p.points[i].y);
  if (p.close) s.closePath();
  if (p.fill) {
    s.setFillStyle(*p.fill);
    s.fill();
  }
  if (p.stroke) {
    s.setStrokeStyle(*p.stroke);
    s.setLineWidth(p.width);
    s.setLineJoin("miter");
    s.stroke();
  }
}

// A scratch surface holding float or indexed pixels; none when they do not match the size.
std::unique_ptr<DrawingSurface> pixelScratch(DrawingSurface& s, const FloatImage& rgb,
                                             const std::optional<IndexedPixels>& indexed, int w, int h) {
  // Zero sizes need this test of their own: 0 by 0 matches an empty pixel list but gives no image
  // to draw.
  if (w <= 0 || h <= 0) return nullptr;
  if (indexed) return matchesPixelCount(*indexed, w, h) ? s.createIndexedScratch(*indexed, w, h) : nullptr;
  return matchesPixelCount(rgb, w, h) ? s.createImageScratch(rgb, w, h) : nullptr;
}

void paintImage(DrawingSurface& s, const ImagePrimitive& p) {
  if (!allFinite({p.x, p.y, p.w, p.h})) return;
  // Called only once the main pixels have passed their checks, so no small scratch is made for an
  // image that is not drawn. A source whose count does not match gives null, and the image is then
  // drawn without it.
  const auto smallScratch = [&]() -> std::unique_ptr<DrawingSurface> {
    return p.source ? pixelScratch(s, p.source->rgb, p.source->indexed, p.source->width, p.source->height) : nullptr;
  };
  if (p.indexed) {
    // Indexed pixels may go to the surface without a scratch copy of their own.
    if (p.width <= 0 || p.height <= 0 || !matchesPixelCount(*p.indexed, p.width, p.height)) return;
    s.setImageSmoothingEnabled(p.smooth);
    const std::unique_ptr<DrawingSurface> small = smallScratch();
    s.drawIndexedImage(*p.indexed, p.width, p.height, small.get(), p.x, p.y, p.w, p.h);
    // Smoothing goes back to on, not to its earlier value: on is the state that image painting
    // leaves behind.
    s.setImageSmoothingEnabled(true);
    return;
  }
  // p.indexed is empty by now, as the branch above returns in every case, so this takes the float
  // pixels.
  std::unique_ptr<DrawingSurface> scratch = pixelScratch(s, p.rgb, p.indexed, p.width, p.height);
  if (!scratch) return;
  s.setImageSmoothingEnabled(p.smooth);
  const std::unique_ptr<DrawingSurface> small = smallScratch();
  if (small) {
    s.drawResampledImage(*scratch, *small, p.x, p.y, p.w, p.h);
  } else {
    s.drawImage(*scratch, p.x, p.y, p.w, p.h);
  }
  s.setImageSmoothingEnabled(true);
}

void paintText(DrawingSurface& s, const TextPrimitive& p) {
  double rotate = p.rotate.value_or(0);
  if (!allFinite({p.x, p.y, p.size, rotate})) return;
  std::string text = displayedText(p.text);
  s.setFont(fontShorthand(p.weight, p.size, kLatinFontList));
  s.setFillStyle(p.fill);
  s.setTextAlign(p.anchor == TextAnchor::Middle ? "center" : p.anchor == TextAnchor::End ? "right" : "left");
  s.setTextBaseline(std::string(textBaselineName(p.baseline)));
  if (rotate != 0) {
    s.save();
    // Moving the origin to the text's own point first makes it turn about that point; the text is
    // then drawn at 0, 0. The angle goes from degrees to radians, so 90 becomes pi / 2.
    s.translate(p.x, p.y);
    s.rotate(rotate * std::numbers::pi / 180);
    s.fillText(text, 0, 0);
    s.restore();
  } else {
    s.fillText(text, p.x, p.y);
  }
}

}  // namespace

// Rewrites a "p = <" at the start of a word as "p < " and copies all else byte by byte. For
// "p=<0.001", j finds '=' at 1, k finds '<' at 2, "p < " is written and copying resumes at 3,
// giving "p < 0.001". "p=0.05" stays as it is, and so does "step=<1", where a letter precedes the
// p.
std::string displayedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Bytes of non-ASCII characters are not word bytes, so a p straight after a Chinese character
    // starts a word.
    bool wordStart = i == 0 || !isAsciiWordByte(text[i - 1]);
    if ((c == 'P' || c == 'p') && wordStart) {
      std::size_t j = skipSpaces(text, i + 1);
      if (j < text.size() && text[j] == '=') {
        std::size_t k = skipSpaces(text, j + 1);
        if (k < text.size() && text[k] == '<') {
          out += c;
          out += " < ";
          // Spaces after the '<' are skipped because the replacement already ends in one.
          i = skipSpaces(text, k + 1);
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string fontShorthand(int weight, double sizePx, std::string_view families) {
  std::string font = std::to_string(weight) + " " + numberText(sizePx) + "px ";
  font += families;
  return font;
}

void paintScene(DrawingSurface& surface, const Scene& scene) {
  for (const Primitive& primitive : scene) {
    std::visit(
        [&surface](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          // The last branch takes whatever type remains, which is ImagePrimitive; a new
          // alternative in Primitive needs a branch of its own before it.
          if constexpr (std::is_same_v<T, LinePrimitive>) paintLine(surface, p);
          else if constexpr (std::is_same_v<T, RectPrimitive>) paintRect(surface, p);
          else if constexpr (std::is_same_v<T, CirclePrimitive>) paintCircle(surface, p);
          else if constexpr (std::is_same_v<T, PathPrimitive>) paintPath(surface, p);
          else if constexpr (std::is_same_v<T, TextPrimitive>) paintText(surface, p);
          else paintImage(surface, p);
        },
        primitive);
  }
}

void paintVectorPanel(DrawingSurface& surface, const VectorPanel& panel, double x, double y, double scale,
                      std::vector<PanelRect>& panelRects) {
  // Whole figure pixels, at least one: 100.3 at scale 2 gives 200.6 and so 201, while 10 at scale
  // 0.04 gives 0.4, rounds to 0 and is raised to 1.
  double width = std::max(1.0, roundHalfUp(panel.width * scale));
  double height = std::max(1.0, roundHalfUp(panel.height * scale));
  surface.save();
  surface.beginPath();
  // The clip box is in figure pixels, so it must be set before the translate and scale below,
  // which switch to panel coordinates. The restore at the end undoes clip, transform and styles
  // together.
  surface.rect(x, y, width, height);
  surface.clip();
  surface.translate(x, y);
  surface.scale(scale, scale);
  paintScene(surface, panel.items);
  surface.restore();
  panelRects.push_back({panel.id, x, y, width, height});
}

void paintRasterPanel(DrawingSurface& surface, const RasterPanel& panel, int x, int y,
                      std::vector<PanelRect>& panelRects) {
  // Checked ahead of toRgbaImage, which would throw InternalFault; this error names the panel and
  // both counts.
  if (!matchesPixelCount(panel.rgb, panel.width, panel.height)) {
    // Widened before multiplying so that large sizes do not overflow int, with negative sizes
    // counted as 0. A 4 by 2 panel expects 24.
    long long expected = static_cast<long long>(std::max(panel.width, 0)) * std::max(panel.height, 0) * 3;
    throw Failure("panel \"" + panel.id + "\": expected " + std::to_string(expected) + " values, got " +
                  std::to_string(panel.rgb.size()));
  }
  surface.putImageData(toRgbaImage(panel.rgb, panel.width, panel.height), x, y);
  if (!panel.frameless) {
    surface.setStrokeStyle("rgba(0,0,0,0.35)");
    surface.setLineWidth(1);
    // Half a pixel out on each side, a line of width 1 covers just the ring of pixels around the
    // panel: at x 10 and width 5 it runs from 9.5 to 15.5, leaving columns 10 to 14 untouched.
    surface.strokeRect(x - 0.5, y - 0.5, panel.width + 1.0, panel.height + 1.0);
  }
  // The rectangle is that of the pixels alone, without the frame.
  panelRects.push_back({panel.id, double(x), double(y), double(panel.width), double(panel.height)});
}

}  // namespace tsy
