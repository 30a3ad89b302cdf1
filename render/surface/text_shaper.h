// Text set with Pango for the raster surface: one unhinted context with fractional glyph
// positions (widths are not whole pixels), fonts built in code from canvas font strings,
// single-line layouts, their ink metrics and the canvas baseline offsets.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pango/pangocairo.h>

#include "render/surface/canvas_font.h"

namespace tsy {

// Owns one GObject reference.
template <typename T>
struct GObjectRef {
  T* ptr = nullptr;
  GObjectRef() = default;
  explicit GObjectRef(T* p) : ptr(p) {}
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  GObjectRef(GObjectRef&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
  GObjectRef& operator=(GObjectRef&& o) noexcept {
    std::swap(ptr, o.ptr);
    return *this;
  }
  ~GObjectRef() {
    if (ptr != nullptr) g_object_unref(ptr);
  }
  T* get() const { return ptr; }
};

// Where the canvas text baselines sit, in px below (positive) or above (negative) the
// alphabetic baseline: the value added to y so that text drawn at y sits on that baseline.
struct BaselineShifts {
  double top = 0;      // em-box top
  double hanging = 0;
  double middle = 0;   // em-box centre
  double bottom = 0;   // em-box bottom
  double ideographic = 0;
};

// A canvas font resolved for Pango.
class ShapedFont {
 public:
  ShapedFont(PangoContext* context, const CanvasFont& font);
  ~ShapedFont();
  ShapedFont(const ShapedFont&) = delete;
  ShapedFont& operator=(const ShapedFont&) = delete;

  const CanvasFont& css() const { return css_; }
  const PangoFontDescription* description() const { return description_; }
  const BaselineShifts& baselines() const { return baselines_; }

 private:
  CanvasFont css_;
  PangoFontDescription* description_ = nullptr;
  BaselineShifts baselines_;
};

// One line of text laid out in a font. Extents are in px relative to the start of the line
// on the alphabetic baseline, y downwards.
struct TextLine {
  GObjectRef<PangoLayout> layout;
  double advance = 0;      // logical width
  double logicalX = 0;     // where the logical box starts (usually 0)
  double inkAscent = 0;    // ink top above the baseline
  double inkDescent = 0;   // ink bottom below the baseline
  bool inkEmpty = true;
};

// The Pango context shared by a surface's drawing and measuring, with the fonts and lines
// it has set so far.
class TextShaper {
 public:
  TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // The shaper of the calling thread, shared by every surface the thread creates: a figure
  // draws on several surfaces (scratch images, measuring), and each new context would
  // resolve its fonts through fontconfig again. Pango objects belong to one thread, so a
  // surface is used on the thread that created it.
  static TextShaper& forThisThread();

  PangoContext* context() const { return context_.get(); }
  std::shared_ptr<const ShapedFont> font(const CanvasFont& font) const;

  // The font of a canvas font string, resolved once and kept; nullptr when it does not parse.
  std::shared_ptr<const ShapedFont> font(const std::string& canvasFont);

  // layout(), kept: figures set the same strings again and again (tick labels, every
  // preview frame), and shaping is the costly part of text.
  std::shared_ptr<const TextLine> line(const std::shared_ptr<const ShapedFont>& font, std::string_view text);

  // Canvas text preparation: tabs, line breaks and form feeds become spaces, malformed
  // UTF-8, lone surrogates and NUL become U+FFFD.
  static std::string canvasText(std::string_view text);

  TextLine layout(const ShapedFont& font, std::string_view text) const;

  // The font families Pango chose for the runs of the text, in order, without repeats.
  std::vector<std::string> resolvedFamilies(const ShapedFont& font, std::string_view text) const;

 private:
  struct KeptLine {
    std::shared_ptr<const ShapedFont> font;  // keeps the key's font alive
    std::shared_ptr<const TextLine> line;
  };

  GObjectRef<PangoContext> context_;
  std::unordered_map<std::string, std::shared_ptr<const ShapedFont>> fonts_;
  std::unordered_map<std::string, KeptLine> lines_;
};

}  // namespace tsy
