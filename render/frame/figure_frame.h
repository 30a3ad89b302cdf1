// The frame every figure leaves the engine in: panels centred on a white canvas with the
// simulation tag in a top corner and a footer stating what the figure is; and the board of
// lettered tiles that several frames make together.
#pragma once

#include <string_view>
#include <vector>

#include "render/frame/frame_types.h"
#include "render/scene/render_result.h"

namespace tsy {

// One framed figure. Throws Failure for a figure without panels, and for a simulated figure
// that does not get exactly one tag ("every simulated figure must carry its top-corner tag").
ComposedFigure frame(const FrameInput& input);

// Tiles in rows under one footer; panel ids become "{tile label}:{panel id}". Throws Failure
// for an empty board, a tile without panels, and a board with a simulated tile that does not
// get exactly one tag.
ComposedFigure composeBoard(const BoardInput& input);

// The footer's statement lines: the two halves of the simulation statement, or the measured
// headline, in the given language.
std::vector<std::string> statementLines(Language lang);
std::vector<std::string> measuredHeadline(Language lang);

// The footer's detail items of a measured frame: source, then processing.
std::vector<std::string> measuredDetails(const MeasuredRecord& record);

// The hit targets of a rendering in figure pixels, for the panels that have a rectangle.
std::vector<Handle> handles(const RenderResult& result, const std::vector<PanelRect>& panelRects, double scale);

// The panel rectangles of one board tile with the "{label}:" prefix removed from their ids.
std::vector<PanelRect> tilePanelRects(const ComposedFigure& figure, std::string_view label);

}  // namespace tsy
