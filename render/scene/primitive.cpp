/*
 * Turns primitive kinds and text enums into fixed key strings, returned as views of literals that
 * never expire.
 */
#include "render/scene/primitive.h"

namespace tsy {

std::string_view primitiveKind(const Primitive& primitive) {
  // The order must follow the alternatives of Primitive, since index() picks the name: a
  // TextPrimitive has index 4 and gives "text".
  static constexpr std::string_view kNames[] = {"line", "rect", "circle", "path", "text", "image"};
  return kNames[primitive.index()];
}

std::string_view textAnchorName(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::Middle: return "middle";
    case TextAnchor::End: return "end";
    case TextAnchor::Start: break;
  }
  return "start";
}

std::string_view textBaselineName(TextBaseline baseline) {
  switch (baseline) {
    case TextBaseline::Middle: return "middle";
    case TextBaseline::Hanging: return "hanging";
    case TextBaseline::Top: return "top";
    case TextBaseline::Bottom: return "bottom";
    case TextBaseline::Alphabetic: break;
  }
  return "alphabetic";
}

}  // namespace tsy
