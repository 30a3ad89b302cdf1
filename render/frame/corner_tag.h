// The simulation tag in a top corner of every simulated figure: its text, its size for a
// figure and its drawing.
#pragma once

#include <string_view>

#include "render/frame/frame_types.h"
#include "render/scene/drawing_surface.h"

namespace tsy {

// The tag's words in each language.
inline constexpr std::string_view kTagTextZh = "模拟 SIM";
inline constexpr std::string_view kTagTextEn = "SIMULATED";
std::string_view tagText(Language lang);

// Size of the tag text and box for a figure.
struct TagMetrics {
  double fontPx = 0;
  double width = 0;
  double height = 0;
  double padX = 0;
  double padY = 0;
  double ascent = 0;
  double inkHeight = 0;
  double requiredHeight = 0;
};

// The smallest font (from max(9, round(11 s)), growing by 1 px) whose ink reaches 1.15 times
// the required height 0.03 r, and the padded box around it. r is the reference size.
TagMetrics tagMetrics(DrawingSurface& surface, double scale, std::string_view text, double referenceSize = 240);

// Draws the tag in its corner of the area, clipped to it.
TagReport drawTag(DrawingSurface& surface, const FigureRect& area, const TagStyle& style, double scale,
                  std::string_view text, double referenceSize = 240);

}  // namespace tsy
