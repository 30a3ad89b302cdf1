#include "render/chart/colour_mix.h"

#include <algorithm>

#include "engine/text/number_text.h"

namespace tsy {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::optional<RgbBytes> parseHexColour(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  RgbBytes out{};
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(text[1 + 2 * i]);
    int lo = hexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = hi * 16 + lo;
  }
  return out;
}

std::string mixColour(std::string_view a, std::string_view b, double t) {
  auto ca = parseHexColour(a);
  auto cb = parseHexColour(b);
  if (!ca || !cb) return std::string(a);
  if (!(t > 0)) t = 0;  // also catches NaN
  if (t > 1) t = 1;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (int i = 0; i < 3; ++i) {
    double v = roundHalfUp((*ca)[i] + ((*cb)[i] - (*ca)[i]) * t);
    int byte = static_cast<int>(std::clamp(v, 0.0, 255.0));
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string tintColour(std::string_view colour, double t) { return mixColour("#ffffff", colour, t); }

std::string shadeColour(std::string_view colour, double t) { return mixColour(colour, "#0f172a", t); }

bool isGreyish(std::string_view colour) {
  auto c = parseHexColour(colour);
  if (!c) return false;
  auto [lo, hi] = std::minmax({(*c)[0], (*c)[1], (*c)[2]});
  return hi - lo <= 8;
}

}  // namespace tsy
