// Canvas font strings ("700 12px \"Noto Sans CJK SC\", sans-serif") read into their parts,
// and the character-count width estimate that chart layout uses before anything is drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsy {

// A CSS font shorthand as the canvas reads it.
struct CanvasFont {
  int weight = 400;
  bool italic = false;
  double sizePx = 10;
  std::vector<std::string> families;  // names without quotes, in order of preference
};

// Reads "[style] [weight] <size>(px|pt)[/line-height] <family list>"; nullopt when the text
// is not a font shorthand (a canvas then keeps its previous font). Sizes above 10000 px
// are refused (FreeType cannot scale glyphs far beyond that).
std::optional<CanvasFont> parseCanvasFont(std::string_view css);

// The families joined with commas and no quotes, the form Pango and fontconfig resolve
// correctly ("Helvetica Neue,Arial,sans-serif").
std::string familyListText(const std::vector<std::string>& families);

// Layout estimate in px: per code point 1.0 em above U+2E7F (CJK and other wide
// characters), 0.3 em for a space, 0.56 em otherwise.
double estimateTextWidth(std::string_view text, double sizePx);

}  // namespace tsy
