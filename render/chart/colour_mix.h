// Hex colour arithmetic for chart marks: mixing, tints, shades and the grey test.
#pragma once

#include <string>
#include <string_view>

namespace tsy {

// Colours are "#rrggbb" as parseHexColour (render/scene/colour.h) reads them.

// a + (b - a) * t per channel (t clamped to 0-1, rounded, lower-case hex). When either
// colour does not parse, a is returned unchanged.
std::string mixColour(std::string_view a, std::string_view b, double t);

// A pale version of the colour: t is the share of the colour over white.
std::string tintColour(std::string_view colour, double t = 0.36);

// A darker version of the colour: t is the share of deep slate (#0f172a) mixed in.
std::string shadeColour(std::string_view colour, double t = 0.25);

// True when the colour parses and its channels differ by at most 8.
bool isGreyish(std::string_view colour);

}  // namespace tsy
