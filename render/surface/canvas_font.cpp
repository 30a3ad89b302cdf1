/*
 * Turns a canvas font string into weight, slant, size and families by walking it token by token,
 * and keeps the text helpers that go with it. parseCanvasFont takes tokens off a shrinking view
 * until one reads as a size, then hands all that is left to familyList. The size is thus what
 * parts the keywords from the names, and a failure along the way gives nullopt, not a half-filled
 * font. estimateTextWidth stands apart from the parser and needs only the text and a pixel size.
 */
#include "render/surface/canvas_font.h"

#include <charconv>
#include <cmath>

#include "engine/text/utf16.h"

namespace tsy {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts the next word off the front of rest, which the caller passes again for the word after it.
// An empty result means the text is used up. The token is a view into the caller's text, not a
// copy.
std::string_view nextToken(std::string_view& rest) {
  rest = trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !isSpace(rest[end])) ++end;
  std::string_view token = rest.substr(0, end);
  rest.remove_prefix(end);
  return token;
}

std::optional<double> leadingNumber(std::string_view s, std::string_view& unit) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also reads "inf" and "nan", so the finite check is needed besides the error code. A
  // minus sign passes here; the callers apply their own ranges.
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  unit = s.substr(static_cast<std::size_t>(end - s.data()));
  return v;
}

// A font size token: "12px", "9pt", "12.5px/1.2". Percentages and em need a parent font,
// which a canvas resolves against 10px sans-serif; figures never use them.
std::optional<double> sizeToken(std::string_view token) {
  const std::size_t slash = token.find('/');
  if (slash != std::string_view::npos) token = token.substr(0, slash);
  std::string_view unit;
  const auto v = leadingNumber(token, unit);
  if (!v || *v < 0) return std::nullopt;
  if (unit == "px") return *v;
  // 96 px and 72 pt both make an inch, so 9pt gives 9 * 4 / 3 = 12 px.
  if (unit == "pt") return *v * 4 / 3;
  return std::nullopt;
}

// Splits a family list on commas outside quotes and removes the quotes.
std::optional<std::vector<std::string>> familyList(std::string_view list) {
  std::vector<std::string> out;
  std::string current;
  bool any = false;
  char quote = 0;
  // Moves the collected name into the list. It returns false when only white space was collected,
  // so "a,,b" is refused at its second comma.
  auto flush = [&]() -> bool {
    std::string_view name = trim(current);
    if (name.empty()) return false;
    // Unquoted names collapse inner runs of white space; quoted ones are kept as written.
    std::string clean;
    bool space = false;
    for (char c : name) {
      if (isSpace(c) && quote == 0) {
        space = true;
        continue;
      }
      if (space && !clean.empty()) clean += ' ';
      space = false;
      clean += c;
    }
    out.push_back(clean);
    current.clear();
    return true;
  };
  for (char c : list) {
    if (quote != 0) {
      // Only the sign that opened the quote closes it; an apostrophe within double quotes stays
      // part of the name.
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      any = true;
    } else if (c == ',') {
      if (!flush()) return std::nullopt;
    } else {
      current += c;
      if (!isSpace(c)) any = true;
    }
  }
  // No comma follows the last name, so it is flushed here. An unclosed quote or a trailing comma
  // refuses the list.
  if (quote != 0 || !any || !flush()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<CanvasFont> parseCanvasFont(std::string_view css) {
  CanvasFont font;
  std::string_view rest = css;
  // Up to four style, variant, weight or stretch keywords come before the size.
  for (int i = 0; i < 5; ++i) {
    const std::string_view token = nextToken(rest);
    if (token.empty()) return std::nullopt;
    // The size is tried before the weight. A bare "700" has no unit, so sizeToken turns it down
    // and it falls through to the weight below.
    if (const auto size = sizeToken(token)) {
      if (*size > 10000) return std::nullopt;
      font.sizePx = *size;
      const auto families = familyList(rest);
      if (!families) return std::nullopt;
      font.families = *families;
      return font;
    }
    // The fifth token has to be the size; a fifth keyword ends the parse.
    if (i == 4) return std::nullopt;
    if (token == "normal" || token == "small-caps" || token == "condensed" || token == "expanded") continue;
    if (token == "italic" || token == "oblique") {
      font.italic = true;
      continue;
    }
    if (token == "bold" || token == "bolder") {
      font.weight = 700;
      continue;
    }
    if (token == "lighter") {
      font.weight = 100;
      continue;
    }
    std::string_view unit;
    const auto weight = leadingNumber(token, unit);
    // The whole token must be a number, so "12em" fails here on its leftover unit after failing as
    // a size.
    if (!weight || !unit.empty() || *weight < 1 || *weight > 1000) return std::nullopt;
    font.weight = static_cast<int>(*weight);
  }
  return std::nullopt;
}

std::string familyListText(const std::vector<std::string>& families) {
  std::string out;
  for (const std::string& name : families) {
    if (!out.empty()) out += ',';
    out += name;
  }
  return out;
}

double estimateTextWidth(std::string_view text, double sizePx) {
  double ems = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // decodeUtf8 moves pos past the code point; the loop has no other step.
    const char32_t cp = decodeUtf8(text, pos);
    ems += cp > 11903 ? 1.0 : cp == U' ' ? 0.3 : 0.56;
  }
  return ems * sizePx;
}

}  // namespace tsy
