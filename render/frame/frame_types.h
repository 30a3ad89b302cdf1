// What the figure frame and the board take and give: frame and board inputs, tiles, the
// corner tag settings and the composed figure with its rectangles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/labels/text_settings.h"
#include "render/scene/render_result.h"

namespace tsy {

// Which top corner carries the tag.
enum class TagCorner { TopRight, TopLeft };

// Dark box with white text, or light box with dark text.
enum class TagTone { Dark, Light };

// The simulation tag's settings; "corner" is the only style.
struct TagStyle {
  TagCorner corner = TagCorner::TopRight;
  TagTone tone = TagTone::Dark;

  friend bool operator==(const TagStyle&, const TagStyle&) = default;
};

// A request's corner and tone: "tl" or "bl" give the top-left corner, anything else the
// top right; a tone other than "dark" or "light" is dark.
TagStyle normaliseTagStyle(std::string_view corner, std::string_view tone);

// "tr"/"tl" and "dark"/"light".
std::string_view tagCornerName(TagCorner corner);
std::string_view tagToneName(TagTone tone);

// Whether a frame shows simulated or measured data.
enum class FrameOrigin { Simulated, Measured };

// What a simulated frame knows of its figure; only the language is drawn, the rest travels
// with the figure for the engine and never appears on it.
struct FrameInfo {
  Language lang = Language::Zh;
  std::string purposeLabel{};
  std::string checkCode{};
  std::string seedCode{};
  std::string moduleName{};
  std::string algoVersion{};
};

// Source and processing of a measured figure, stated in its footer.
struct MeasuredRecord {
  std::string sourceName{};
  std::optional<std::string> detail{};  // a ready-made processing line
  int steps = 0;
  int excluded = 0;
  Language lang = Language::Zh;
};

// One figure to frame.
struct FrameInput {
  std::vector<Panel> panels{};
  std::optional<PanelLayout> layout{};
  double scale = 1;
  FrameOrigin origin = FrameOrigin::Simulated;
  FrameInfo info{};                      // simulated figures
  std::optional<MeasuredRecord> record{};  // measured figures
  std::optional<TagStyle> tag{};          // simulated figures must have one
  std::optional<SvgMeta> svg{};
};

// A lettered frame on a board.
struct Tile {
  std::string label{};
  std::optional<std::string> title{};
  double span = 1;
  FrameInput input{};
  std::string line{};  // one-line description of a measured tile
};

// Tiles in rows of a fixed column count, with one footer and one tag for the whole board.
struct BoardInput {
  std::vector<Tile> tiles{};
  double columns = 2;
  double scale = 1;
  Language lang = Language::Zh;
  std::optional<TagStyle> tag{};  // falls back to the first simulated tile's tag
  std::optional<SvgMeta> svg{};
};

// An axis-aligned area of the figure, in figure pixels.
struct FigureRect {
  double x = 0, y = 0, width = 0, height = 0;

  friend bool operator==(const FigureRect&, const FigureRect&) = default;
};

// What drawing a tag reports.
struct TagReport {
  std::string style = "corner";
  double fontPx = 0;
  double textHeightPx = 0;
  double requiredHeightPx = 0;
};

// Where a tile landed on a board.
struct TileRect {
  std::string label{};
  double x = 0, y = 0, width = 0, height = 0;
};

// A finished figure: RGBA pixels and the rectangles the interface hit-tests.
struct ComposedFigure {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba{};  // width * height * 4
  std::vector<PanelRect> panelRects{};
  std::vector<TagReport> tags{};
  std::vector<FigureRect> tagRects{};
  std::vector<TileRect> tileRects{};    // boards only
  std::vector<std::string> simulated{};  // boards only: labels of simulated tiles
  std::optional<std::string> svg{};
};

}  // namespace tsy
