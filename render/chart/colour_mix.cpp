/*
 * Reads both colours into three channels, blends them and writes hex again; tints and shades are
 * the same blend with white or slate at one end, so clamping and failed parsing are handled once.
 */
#include "render/chart/colour_mix.h"

#include <algorithm>

#include "render/scene/colour.h"

namespace tsy {

std::string mixColour(std::string_view a, std::string_view b, double t) {
  auto ca = parseHexColour(a);
  auto cb = parseHexColour(b);
  if (!ca || !cb) return std::string(a);
  if (!(t > 0)) t = 0;  // also catches NaN
  if (t > 1) t = 1;
  double mixed[3];
  for (int i = 0; i < 3; ++i) mixed[i] = (*ca)[i] + ((*cb)[i] - (*ca)[i]) * t;
  return hexColour(mixed[0], mixed[1], mixed[2]);
}

// White is a here, so a colour that does not parse comes out white.
std::string tintColour(std::string_view colour, double t) { return mixColour("#ffffff", colour, t); }

std::string shadeColour(std::string_view colour, double t) { return mixColour(colour, "#0f172a", t); }

bool isGreyish(std::string_view colour) {
  auto c = parseHexColour(colour);
  if (!c) return false;
  auto [lo, hi] = std::minmax({(*c)[0], (*c)[1], (*c)[2]});
  return hi - lo <= 8;
}

}  // namespace tsy
