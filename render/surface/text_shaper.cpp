#include "render/surface/text_shaper.h"

#include <algorithm>

#include <hb-ot.h>

#include "engine/base/failure.h"
#include "engine/text/utf16.h"

namespace tsy {
namespace {

// Canvas weights map directly onto Pango's 100-1000 scale.
PangoWeight pangoWeight(int weight) { return static_cast<PangoWeight>(std::clamp(weight, 100, 1000)); }

double pangoPx(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// Baselines from the font's BASE table, or what HarfBuzz synthesises as browsers do when
// it has none (the em box from ascent and descent scaled to one em).
BaselineShifts baselineShifts(PangoContext* context, const PangoFontDescription* description, double sizePx) {
  BaselineShifts shifts;
  GObjectRef<PangoFont> font(pango_context_load_font(context, description));
  if (font.get() == nullptr) return shifts;
  hb_font_t* shared = pango_font_get_hb_font(font.get());
  if (shared == nullptr) return shifts;
  hb_face_t* face = hb_font_get_face(shared);
  const unsigned upem = hb_face_get_upem(face);
  if (upem == 0) return shifts;
  hb_font_t* unscaled = hb_font_create(face);  // scale = upem: positions in font units
  const hb_tag_t script = HB_OT_TAG_DEFAULT_SCRIPT;
  const hb_tag_t language = HB_OT_TAG_DEFAULT_LANGUAGE;
  auto position = [&](hb_ot_layout_baseline_tag_t tag) {
    hb_position_t coord = 0;
    hb_ot_layout_get_baseline_with_fallback(unscaled, tag, HB_DIRECTION_LTR, script, language, &coord);
    return static_cast<double>(coord);
  };
  const double roman = position(HB_OT_LAYOUT_BASELINE_TAG_ROMAN);
  const double scale = sizePx / upem;
  // Font units point up; a shift is how far the alphabetic baseline lies below the anchor.
  auto shift = [&](hb_ot_layout_baseline_tag_t tag) { return (position(tag) - roman) * scale; };
  shifts.top = shift(HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_TOP_OR_RIGHT);
  shifts.bottom = shift(HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT);
  shifts.middle = shift(HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_CENTRAL);
  // The hanging baseline from the BASE table; without one, 80 % of the ascent, as
  // browsers place it (HarfBuzz's own fallback sits lower than the capitals' tops).
  hb_position_t hanging = 0;
  if (hb_ot_layout_get_baseline(unscaled, HB_OT_LAYOUT_BASELINE_TAG_HANGING, HB_DIRECTION_LTR, script, language,
                                &hanging)) {
    shifts.hanging = (hanging - roman) * scale;
  } else {
    hb_position_t ascender = 0;
    hb_ot_metrics_get_position_with_fallback(unscaled, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascender);
    shifts.hanging = 0.8 * ascender * scale;
  }
  shifts.ideographic = shifts.bottom;
  hb_font_destroy(unscaled);
  return shifts;
}

}  // namespace

ShapedFont::ShapedFont(PangoContext* context, const CanvasFont& font) : css_(font) {
  description_ = pango_font_description_new();
  // Families go in unquoted and comma-separated: quoted names make fontconfig miss them.
  const std::string families = familyListText(font.families);
  pango_font_description_set_family(description_, families.c_str());
  pango_font_description_set_weight(description_, pangoWeight(font.weight));
  pango_font_description_set_style(description_, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(description_, font.sizePx * PANGO_SCALE);
  if (font.sizePx > 0) baselines_ = baselineShifts(context, description_, font.sizePx);
}

ShapedFont::~ShapedFont() { pango_font_description_free(description_); }

TextShaper::TextShaper() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (map == nullptr) throw Failure("2D drawing is not available");
  context_ = GObjectRef<PangoContext>(pango_font_map_create_context(map));
  cairo_font_options_t* options = cairo_font_options_create();
  // Canvas text: grey anti-aliasing, outlines and advances as designed, no snapping.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_.get(), options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_.get(), FALSE);
  pango_cairo_context_set_resolution(context_.get(), 96);
  pango_context_set_language(context_.get(), pango_language_from_string("zh-cn"));
  pango_context_set_base_dir(context_.get(), PANGO_DIRECTION_LTR);
}

std::shared_ptr<const ShapedFont> TextShaper::font(const CanvasFont& font) const {
  return std::make_shared<const ShapedFont>(context_.get(), font);
}

TextShaper& TextShaper::forThisThread() {
  thread_local TextShaper shaper;
  return shaper;
}

namespace {

// Titles shrunk to fit ask for many sizes and labels vary without end: the caches are
// emptied when they reach these sizes (what is in use stays alive through its holders).
constexpr std::size_t kKeptFonts = 256;
constexpr std::size_t kKeptLines = 4096;

}  // namespace

std::shared_ptr<const ShapedFont> TextShaper::font(const std::string& canvasFont) {
  const auto found = fonts_.find(canvasFont);
  if (found != fonts_.end()) return found->second;
  const auto parsed = parseCanvasFont(canvasFont);
  if (!parsed) return nullptr;
  auto shaped = font(*parsed);
  if (fonts_.size() >= kKeptFonts) fonts_.clear();
  fonts_.emplace(canvasFont, shaped);
  return shaped;
}

std::shared_ptr<const TextLine> TextShaper::line(const std::shared_ptr<const ShapedFont>& font, std::string_view text) {
  // The font's address identifies it while the entry holds it.
  const ShapedFont* address = font.get();
  std::string key(reinterpret_cast<const char*>(&address), sizeof address);
  key.append(text);
  const auto found = lines_.find(key);
  if (found != lines_.end()) return found->second.line;
  auto shaped = std::make_shared<const TextLine>(layout(*font, text));
  if (lines_.size() >= kKeptLines) lines_.clear();
  lines_.emplace(std::move(key), KeptLine{font, shaped});
  return shaped;
}

std::string TextShaper::canvasText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = decodeUtf8(text, pos);
    if (cp == U'\t' || cp == U'\n' || cp == U'\f' || cp == U'\r') cp = U' ';
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    appendUtf8(out, cp);
  }
  return out;
}

TextLine TextShaper::layout(const ShapedFont& font, std::string_view text) const {
  TextLine line;
  line.layout = GObjectRef<PangoLayout>(pango_layout_new(context_.get()));
  PangoLayout* layout = line.layout.get();
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_font_description(layout, font.description());
  const std::string clean = canvasText(text);
  pango_layout_set_text(layout, clean.data(), static_cast<int>(clean.size()));
  PangoLayoutLine* first = pango_layout_get_line_readonly(layout, 0);
  if (first == nullptr) return line;
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_line_get_extents(first, &ink, &logical);
  line.advance = pangoPx(logical.width);
  line.logicalX = pangoPx(logical.x);
  line.inkEmpty = ink.width <= 0 || ink.height <= 0;
  if (!line.inkEmpty) {
    line.inkAscent = -pangoPx(ink.y);
    line.inkDescent = pangoPx(ink.y + ink.height);
  }
  return line;
}

std::vector<std::string> TextShaper::resolvedFamilies(const ShapedFont& font, std::string_view text) const {
  std::vector<std::string> families;
  TextLine line = layout(font, text);
  PangoLayoutLine* first = pango_layout_get_line_readonly(line.layout.get(), 0);
  if (first == nullptr) return families;
  for (GSList* run = first->runs; run != nullptr; run = run->next) {
    const auto* item = static_cast<PangoGlyphItem*>(run->data);
    PangoFontDescription* described = pango_font_describe(item->item->analysis.font);
    const char* family = pango_font_description_get_family(described);
    std::string name = family != nullptr ? family : "";
    pango_font_description_free(described);
    if (std::find(families.begin(), families.end(), name) == families.end()) families.push_back(name);
  }
  return families;
}

}  // namespace tsy
