// Colour strings as figures carry them ("#rrggbb", "rgb(r,g,b)", "rgba(r,g,b,a)"):
// building them from channels and reading them back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tsy {

// A parsed colour: channels 0-255 as written (not rounded or clamped), alpha 0-1.
struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

// Channels 0-255 of a "#rrggbb" colour.
using RgbBytes = std::array<int, 3>;

// Exactly "#" plus six hex digits (either case) after trimming white space; anything else gives
// nullopt.
std::optional<RgbBytes> parseHexColour(std::string_view text);

// Reads "#rrggbb" (either case), "rgb(r,g,b)" or "rgba(r,g,b,a)" (spaces allowed around the
// numbers); anything else, or a number that is not finite, gives nullopt.
std::optional<Colour> parseColour(std::string_view text);

// "#rrggbb" in lower case; channels are rounded and clamped to 0-255.
std::string hexColour(double r, double g, double b);

// "rgb(r,g,b)" and "rgba(r,g,b,a)" with channels rounded and clamped to 0-255 and alpha
// clamped to 0-1.
std::string rgbColour(double r, double g, double b);
std::string rgbaColour(double r, double g, double b, double a);

}  // namespace tsy
