// Hex colour arithmetic for chart marks: parsing, mixing, tints, shades and the grey test.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tsy {

// Channels 0-255 of a "#rrggbb" colour.
using RgbBytes = std::array<int, 3>;

// Exactly "#" plus six hex digits after trimming white space; anything else gives nullopt.
std::optional<RgbBytes> parseHexColour(std::string_view text);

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
