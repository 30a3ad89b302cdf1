// What a vector panel is drawn from: the six primitive kinds and the Scene that orders them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "render/scene/float_image.h"
#include "render/scene/indexed_pixels.h"

namespace tsy {

// A point of a path primitive, in panel coordinates.
struct ScenePoint {
  double x = 0;
  double y = 0;
};

// Straight segment ("line"); an empty dash list draws it solid.
struct LinePrimitive {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string stroke = "#000000";
  double width = 1;
  std::vector<double> dash{};
};

// Axis-aligned rectangle ("rect"): filled first, then stroked.
struct RectPrimitive {
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<std::string> fill{};
  std::optional<std::string> stroke{};
  double width = 1;
};

// Full circle ("circle").
struct CirclePrimitive {
  double cx = 0, cy = 0, r = 0;
  std::optional<std::string> fill{};
  std::optional<std::string> stroke{};
  double width = 1;
};

// Polyline or polygon ("path"); fewer than two points draw nothing.
struct PathPrimitive {
  std::vector<ScenePoint> points{};
  bool close = false;
  std::optional<std::string> fill{};
  std::optional<std::string> stroke{};
  double width = 1;
};

// Horizontal placement of a text primitive relative to its x.
enum class TextAnchor { Start, Middle, End };

// Vertical placement of a text primitive relative to its y (canvas baselines).
enum class TextBaseline { Alphabetic, Middle, Hanging, Top, Bottom };

// One line of text ("text"); rotate is in degrees, positive clockwise on screen.
struct TextPrimitive {
  double x = 0, y = 0;
  std::string text{};
  double size = 12;
  TextAnchor anchor = TextAnchor::Start;
  TextBaseline baseline = TextBaseline::Alphabetic;
  std::string fill = "#000000";
  int weight = 400;
  std::optional<double> rotate{};
};

// The smaller picture that an image's pixels were enlarged from, by the module's own smooth
// resampling, only to fill the box at the drawing scale.
struct ImageSource {
  int width = 0;
  int height = 0;
  FloatImage rgb{};  // width * height * 3 values
  std::optional<IndexedPixels> indexed{};  // when set, the pixels instead of rgb
};

// Raster image scaled into the box (x, y, w, h) ("image"); smooth false samples nearest.
struct ImagePrimitive {
  double x = 0, y = 0, w = 0, h = 0;
  int width = 0;   // source pixels
  int height = 0;  // source pixels
  FloatImage rgb{};  // width * height * 3 values
  bool smooth = true;
  // When set, the SVG embeds this instead of rgb and its image element does the enlarging,
  // so the file holds the picture at its own size; the raster draws rgb as before.
  std::optional<ImageSource> source{};
  // When set, the pixels instead of rgb (which stays empty): copies share the index plane.
  std::optional<IndexedPixels> indexed{};
};

// One drawing instruction of a scene, in panel coordinates at scale 1.
using Primitive =
    std::variant<LinePrimitive, RectPrimitive, CirclePrimitive, PathPrimitive, TextPrimitive, ImagePrimitive>;

// Primitives in painting order: later ones cover earlier ones.
using Scene = std::vector<Primitive>;

// The kind key of a primitive: "line", "rect", "circle", "path", "text" or "image".
std::string_view primitiveKind(const Primitive& primitive);

// "start" / "middle" / "end" and "alphabetic" / "middle" / "hanging" / "top" / "bottom".
std::string_view textAnchorName(TextAnchor anchor);
std::string_view textBaselineName(TextBaseline baseline);

}  // namespace tsy
