// Test fixtures for chart builders: the character-count width estimate that layout assumes,
// and lookups over the primitives of a scene.
#pragma once

#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/text/utf16.h"
#include "render/scene/primitive.h"

namespace tsy::testing {

// 1 em above U+2E7F, 0.3 em for a space, 0.56 em otherwise: the layout estimate.
inline double estimateWidth(std::string_view text, double size) {
  double ems = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = decodeUtf8(text, pos);
    ems += cp > 11903 ? 1.0 : cp == U' ' ? 0.3 : 0.56;
  }
  return ems * size;
}

// Every primitive of kind T, in scene order.
template <class T>
std::vector<const T*> all(const Scene& scene) {
  std::vector<const T*> out;
  for (const Primitive& p : scene)
    if (auto* x = std::get_if<T>(&p)) out.push_back(x);
  return out;
}

// Texts whose content is exactly s.
inline std::vector<const TextPrimitive*> textsReading(const Scene& scene, std::string_view s) {
  std::vector<const TextPrimitive*> out;
  for (auto* t : all<TextPrimitive>(scene))
    if (t->text == s) out.push_back(t);
  return out;
}

// Lines drawn in a given stroke colour.
inline std::vector<const LinePrimitive*> linesStroked(const Scene& scene, std::string_view stroke) {
  std::vector<const LinePrimitive*> out;
  for (auto* l : all<LinePrimitive>(scene))
    if (l->stroke == stroke) out.push_back(l);
  return out;
}

// True when every coordinate of every primitive is a finite number.
inline bool allFinite(const Scene& scene) {
  auto ok = [](double v) { return std::isfinite(v); };
  for (const Primitive& p : scene) {
    bool good = std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, LinePrimitive>) return ok(x.x1) && ok(x.y1) && ok(x.x2) && ok(x.y2);
          if constexpr (std::is_same_v<T, RectPrimitive>) return ok(x.x) && ok(x.y) && ok(x.w) && ok(x.h);
          if constexpr (std::is_same_v<T, CirclePrimitive>) return ok(x.cx) && ok(x.cy) && ok(x.r);
          if constexpr (std::is_same_v<T, PathPrimitive>) {
            for (const ScenePoint& q : x.points)
              if (!ok(q.x) || !ok(q.y)) return false;
            return true;
          }
          if constexpr (std::is_same_v<T, TextPrimitive>) return ok(x.x) && ok(x.y) && ok(x.size);
          return true;
        },
        p);
    if (!good) return false;
  }
  return true;
}

}  // namespace tsy::testing
