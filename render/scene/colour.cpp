/*
 * Converts between colour strings and numeric channels. The parsers trim the text, check its form
 * strictly and return nullopt at the first mismatch, never a partial colour. The builders pass
 * each channel through channelByte, so out-of-range values that parseColour lets through are
 * limited only when a string is written.
 */
#include "render/scene/colour.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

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

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<double> parseNumber(std::string_view s) {
  s = trimmed(s);
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "50%" and "12px" fail. The finite check is needed because
  // from_chars also reads "inf" and "nan".
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Channel rounded (ties up) and clamped to a byte; not-a-number gives 0.
int channelByte(double v) {
  double r = roundHalfUp(v);
  // Written as a negated comparison so that not-a-number lands here too; casting it to int would
  // be undefined.
  if (!(r > 0)) return 0;
  return r >= 255 ? 255 : static_cast<int>(r);
}

}  // namespace

std::optional<RgbBytes> parseHexColour(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  RgbBytes out{};
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit(s[1 + 2 * i]);
    int lo = hexDigit(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "#1e293b" the first pair gives 1 * 16 + 14 = 30.
    out[i] = hi * 16 + lo;
  }
  return out;
}

std::optional<Colour> parseColour(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.size() == 7 && s[0] == '#') {
    auto hex = parseHexColour(s);
    if (!hex) return std::nullopt;
    return Colour{double((*hex)[0]), double((*hex)[1]), double((*hex)[2]), 1};
  }
  std::size_t open = s.find('(');
  // The search for "(" comes first, so back() is not called on an empty text.
  if (open == std::string_view::npos || s.back() != ')') return std::nullopt;
  std::string_view name = trimmed(s.substr(0, open));
  if (name != "rgb" && name != "rgba") return std::nullopt;
  // Drops the text up to "(" and the final ")": "rgb(1,2,3)" has size 10 and open 3, leaving 5
  // characters.
  std::string_view inner = s.substr(open + 1, s.size() - open - 2);
  std::vector<double> values;
  while (true) {
    std::size_t comma = inner.find(',');
    // Without a further comma this takes the whole rest. An empty piece, as in "rgb()" or after a
    // trailing comma, fails in parseNumber.
    auto v = parseNumber(inner.substr(0, comma));
    if (!v) return std::nullopt;
    values.push_back(*v);
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  if (values.size() != 3 && values.size() != 4) return std::nullopt;
  Colour c{values[0], values[1], values[2], values.size() == 4 ? std::clamp(values[3], 0.0, 1.0) : 1.0};
  return c;
}

std::string hexColour(double r, double g, double b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (double v : {r, g, b}) {
    int byte = channelByte(v);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string rgbColour(double r, double g, double b) {
  return "rgb(" + std::to_string(channelByte(r)) + "," + std::to_string(channelByte(g)) + "," +
         std::to_string(channelByte(b)) + ")";
}

std::string rgbaColour(double r, double g, double b, double a) {
  // std::clamp would pass not-a-number through, so it is turned into opaque first.
  double alpha = std::isnan(a) ? 1.0 : std::clamp(a, 0.0, 1.0);
  return "rgba(" + std::to_string(channelByte(r)) + "," + std::to_string(channelByte(g)) + "," +
         std::to_string(channelByte(b)) + "," + numberText(alpha) + ")";
}

}  // namespace tsy
