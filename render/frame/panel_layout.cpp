/*
 * Arranges a figure's panels in two steps: a layout function measures everything and returns
 * sizes, and the draw function inside the result paints later at whatever origin it is given. One
 * arrangement is a grid with optional titles, the other a vertical stack of raster strips with
 * titles, brackets, lane labels, a matrix and ticks around them; layoutPanels picks between them.
 * Both draw functions reuse the numbers fixed while measuring, so a band changed in one step must
 * change in the other. They also keep references or pointers to the caller's panels and layout,
 * and append panel rectangles to the collector as they paint.
 */
#include "render/frame/panel_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/text/number_text.h"
#include "render/scene/font_lists.h"
#include "render/scene/scene_painter.h"

namespace tsy {

namespace {

// Returns a pointer into the panel itself, or null when the title is absent or empty, so callers
// treat both cases as untitled.
const std::string* panelTitle(const Panel& panel) {
  if (const auto* vector = std::get_if<VectorPanel>(&panel)) return vector->title.empty() ? nullptr : &vector->title;
  const auto& raster = std::get<RasterPanel>(panel);
  return raster.title && !raster.title->empty() ? &*raster.title : nullptr;
}

// Raster panels land on whole pixels, the cast dropping any fraction of the position, while vector
// panels keep the fractional origin and take the scale.
void paintPanel(DrawingSurface& surface, const Panel& panel, double x, double y, double scale,
                std::vector<PanelRect>& rects) {
  if (const auto* vector = std::get_if<VectorPanel>(&panel)) {
    paintVectorPanel(surface, *vector, x, y, scale, rects);
  } else {
    paintRasterPanel(surface, std::get<RasterPanel>(panel), static_cast<int>(x), static_cast<int>(y), rects);
  }
}

// Leaves its font set on the surface, so a wrapItems call on the same surface afterwards needs its
// own font chosen first.
double textWidth(DrawingSurface& surface, const std::string& font, const std::string& text) {
  surface.setFont(font);
  return surface.measureText(text).width;
}

// Sets font, colour and both alignments on each call, so it depends on no earlier text state; the
// changed state stays on the surface.
void drawText(DrawingSurface& surface, const std::string& font, const char* align, const char* baseline,
              const std::string& text, double x, double y) {
  surface.setFont(font);
  surface.setFillStyle("#111111");
  surface.setTextAlign(align);
  surface.setTextBaseline(baseline);
  surface.fillText(text, x, y);
}

// Starting a new path keeps segments from earlier calls from being stroked again with this line's
// width.
void strokeLine(DrawingSurface& surface, double x0, double y0, double x1, double y1, double width) {
  surface.beginPath();
  surface.moveTo(x0, y0);
  surface.lineTo(x1, y1);
  surface.setStrokeStyle("#111111");
  surface.setLineWidth(width);
  surface.stroke();
}

}  // namespace

// A vector panel 300 wide at scale 1.5 takes 450 px; one 2 wide at scale 0.1 rounds to 0 and is
// raised to 1.
double panelFigureWidth(const Panel& panel, double scale) {
  if (const auto* vector = std::get_if<VectorPanel>(&panel)) return std::max(1.0, roundHalfUp(vector->width * scale));
  return std::get<RasterPanel>(panel).width;
}

double panelFigureHeight(const Panel& panel, double scale) {
  if (const auto* vector = std::get_if<VectorPanel>(&panel)) return std::max(1.0, roundHalfUp(vector->height * scale));
  return std::get<RasterPanel>(panel).height;
}

LaidOutPanels gridLayout(const std::vector<Panel>& panels, double scale, std::optional<GridLayout> grid) {
  const int n = static_cast<int>(panels.size());
  // The upper bound keeps columns from outnumbering panels, and max(1, n) keeps the clamp range
  // valid and the division below non-zero when there are no panels. Five panels in three columns
  // give (5 + 2) / 3 = 2 rows.
  const int columns = std::clamp(grid ? grid->columns : 3, 1, std::max(1, n));
  const int rows = (n + columns - 1) / columns;
  std::vector<double> columnWidth(static_cast<std::size_t>(columns), 0.0);
  std::vector<double> rowHeight(static_cast<std::size_t>(rows), 0.0);
  bool titled = false;
  for (int i = 0; i < n; ++i) {
    const Panel& panel = panels[static_cast<std::size_t>(i)];
    // Cells fill left to right, then down; a column is as wide as its widest panel and a row as
    // high as its highest.
    auto& w = columnWidth[static_cast<std::size_t>(i % columns)];
    auto& h = rowHeight[static_cast<std::size_t>(i / columns)];
    w = std::max(w, panelFigureWidth(panel, scale));
    h = std::max(h, panelFigureHeight(panel, scale));
    titled = titled || panelTitle(panel) != nullptr;
  }
  const double gap = std::max(4.0, roundHalfUp(16 * scale));
  const double titleSize = std::max(8.0, roundHalfUp(13 * scale));
  // One titled panel reserves the band above all rows, so panels in a row stay aligned. At scale 1
  // the title size is 13 and the band 1.7 * 13 = 22.1, rounded to 22.
  const double titleBand = titled ? roundHalfUp(1.7 * titleSize) : 0;

  LaidOutPanels out;
  for (double w : columnWidth) out.width += w;
  out.width += gap * (columns - 1);
  for (double h : rowHeight) out.panelsHeight += h;
  out.panelsHeight += gap * std::max(0, rows - 1);
  // Width is the same with or without titles, since they sit above the panels; the bands count
  // towards height but not panelsHeight.
  out.panelsWidth = out.width;
  out.height = out.panelsHeight + titleBand * rows;
  // The panels are captured by reference, while the sizes are copied, so the panels must not be
  // changed or moved between measuring and drawing.
  out.draw = [&panels, scale, columns, columnWidth, rowHeight, gap, titleSize, titleBand](
                 DrawingSurface& surface, double x, double y, FrameCollector& collector) {
    const std::string titleFont = fontShorthand(500, titleSize, kLatinFontList);
    for (std::size_t i = 0; i < panels.size(); ++i) {
      const std::size_t column = i % static_cast<std::size_t>(columns);
      const std::size_t row = i / static_cast<std::size_t>(columns);
      double left = x + gap * static_cast<double>(column);
      for (std::size_t c = 0; c < column; ++c) left += columnWidth[c];
      double top = y + gap * static_cast<double>(row);
      for (std::size_t r = 0; r < row; ++r) top += rowHeight[r] + titleBand;
      if (const std::string* title = panelTitle(panels[i])) {
        surface.setFont(titleFont);
        surface.setFillStyle("#333333");
        surface.setTextAlign("left");
        surface.setTextBaseline("alphabetic");
        // The last argument caps the title's width at the column less 4 px, but never below 40 px,
        // so in a very narrow column a title may extend past its cell.
        surface.fillText(*title, left, top + roundHalfUp(1.15 * titleSize),
                         std::max(40.0, columnWidth[column] - 4));
      }
      paintPanel(surface, panels[i], left, top + titleBand, scale, collector.panelRects);
    }
  };
  return out;
}

LaidOutPanels stackLayout(const std::vector<Panel>& panels, double scale, const StackLayout& layout,
                          DrawingSurface& measuring) {
  const double s = scale;
  // The lower bounds hold text sizes up at small scales: at scale 0.5 the label, tick and title
  // sizes are 8, 7 and 9. The strips themselves are not scaled.
  const double labelSize = std::max(8.0, roundHalfUp(13 * s));
  const double tickSize = std::max(7.0, roundHalfUp(11 * s));
  const double titleSize = std::max(9.0, roundHalfUp(15 * s));
  const double sideGap = std::max(3.0, roundHalfUp(8 * s));
  const double tickLength = std::max(2.0, roundHalfUp(5 * s));
  const double stripGap = std::max(2.0, roundHalfUp(5 * s));
  const std::string labelFont = fontShorthand(500, labelSize, kLatinFontList);
  const std::string tickFont = fontShorthand(400, tickSize, kLatinFontList);
  const std::string titleFont = fontShorthand(700, titleSize, kLatinFontList);

  std::vector<const RasterPanel*> strips;
  // std::get throws on a vector panel, which is why layoutPanels checks that all are raster before
  // coming here.
  for (const Panel& panel : panels) strips.push_back(&std::get<RasterPanel>(panel));

  double stripWidth = 0;
  for (const RasterPanel* strip : strips) stripWidth = std::max(stripWidth, static_cast<double>(strip->width));
  const std::vector<double>& centres = layout.columnCenters;
  // Smallest distance between neighbouring lane centres, taken as absolute so descending centres
  // work too. With fewer than two centres there is no distance, and the full strip width stands
  // in.
  double spacing = stripWidth;
  if (centres.size() >= 2) {
    spacing = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < centres.size(); ++i) spacing = std::min(spacing, std::fabs(centres[i] - centres[i - 1]));
  }
  const bool useLabels = std::any_of(layout.columnLabels.begin(), layout.columnLabels.end(),
                                     [](const std::string& l) { return !l.empty(); });
  // Rows with neither a name nor a filled cell are dropped here, so they take no height in the
  // header and leave no blank line when drawn.
  std::vector<const StackMatrixRow*> rows;
  for (const StackMatrixRow& row : layout.matrix) {
    const bool filled = std::any_of(row.cells.begin(), row.cells.end(), [](const std::string& c) { return !c.empty(); });
    if (!row.name.empty() || filled) rows.push_back(&row);
  }
  // Drawing indexes the lane centres with these bounds unchecked, so a bracket with a reversed or
  // out-of-range span must be dropped here. The sign test comes before the cast, which would turn
  // a negative index into a huge one.
  std::vector<const StackBracket*> brackets;
  for (const StackBracket& bracket : layout.brackets) {
    if (!bracket.label.empty() && bracket.from >= 0 && bracket.from <= bracket.to &&
        static_cast<std::size_t>(bracket.to) < centres.size()) {
      brackets.push_back(&bracket);
    }
  }

  // Left: side texts and matrix names, then the tick label column; right: side texts.
  double widestLeft = 0, widestTick = 0, widestRight = 0;
  // Separate flags record whether a column exists, because its gap is added only when it has some
  // text.
  bool anyLeft = false, anyTick = false, anyRight = false;
  for (const RasterPanel* strip : strips) {
    if (!strip->side) continue;
    if (strip->side->left && !strip->side->left->empty()) {
      anyLeft = true;
      widestLeft = std::max(widestLeft, textWidth(measuring, labelFont, *strip->side->left));
    }
    if (strip->side->right && !strip->side->right->empty()) {
      anyRight = true;
      widestRight = std::max(widestRight, textWidth(measuring, labelFont, *strip->side->right));
    }
    for (const SideTick& tick : strip->side->ticks) {
      if (tick.label.empty()) continue;
      anyTick = true;
      widestTick = std::max(widestTick, textWidth(measuring, tickFont, tick.label));
    }
  }
  for (const StackMatrixRow* row : rows) {
    if (row->name.empty()) continue;
    anyLeft = true;
    widestLeft = std::max(widestLeft, textWidth(measuring, labelFont, row->name));
  }
  // From the strip outwards the left side holds tick marks, tick labels and half a gap, then a
  // full gap and the side texts, which share their column with the matrix names.
  const double tickColumn = anyTick ? widestTick + tickLength + roundHalfUp(sideGap / 2) : 0;
  const double leftArea = (anyLeft ? widestLeft + sideGap : 0) + tickColumn;
  double rightArea = anyRight ? widestRight + sideGap : 0;

  const std::size_t labelCount = std::min(layout.columnLabels.size(), centres.size());
  double widestLabel = 0;
  if (useLabels) {
    for (const std::string& label : layout.columnLabels) {
      if (!label.empty()) widestLabel = std::max(widestLabel, textWidth(measuring, labelFont, label));
    }
  }
  // One label wider than 92% of the lane spacing turns all of them, so they stay uniform. With
  // lanes 50 px apart the limit is 46 px.
  const bool rotated = useLabels && widestLabel > 0.92 * spacing;
  double labelBand = 0;
  if (useLabels) {
    // 0.7071 is the sine and cosine of 45 degrees, so a turned label needs that share of its
    // length in both directions. A 60 px label at size 13 needs ceil(42.4 + 13) = 56 px of height;
    // level labels take 1.5 * 13 = 19.5, rounded to 20.
    labelBand = rotated ? std::ceil(widestLabel * 0.7071 + labelSize) : roundHalfUp(1.5 * labelSize);
    if (rotated && labelCount > 0) {
      // Turned labels lean right and can run past the strips. With the last labelled centre at 175
      // in a 200 px strip, the label above reaches about 230.4, so the right area grows to at
      // least 30.4 px.
      rightArea = std::max(rightArea, centres[labelCount - 1] + widestLabel * 0.7071 + labelSize - stripWidth);
    }
  }
  const bool titled = layout.title && !layout.title->empty();
  const double titleBand = titled ? roundHalfUp(1.7 * titleSize) : 0;
  const double bracketBand = brackets.empty() ? 0 : roundHalfUp(2 * labelSize);
  const double rowHeight = roundHalfUp(1.5 * labelSize);
  const double halfGap = roundHalfUp(sideGap / 2);
  const double matrixBand = rows.empty() ? 0 : static_cast<double>(rows.size()) * rowHeight + halfGap;
  const bool annotated = bracketBand > 0 || labelBand > 0 || matrixBand > 0;
  // The sum must match the cursor steps in draw, band for band, or the strips would start off
  // their measured place.
  const double header = titleBand + bracketBand + labelBand + matrixBand + (annotated ? halfGap : 0);

  LaidOutPanels out;
  for (const RasterPanel* strip : strips) out.panelsHeight += strip->height;
  // The size is unsigned, so taking at least 1 before subtracting stops an empty stack from
  // wrapping round to a huge gap count.
  out.panelsHeight += stripGap * static_cast<double>(std::max<std::size_t>(1, strips.size()) - 1);
  out.panelsWidth = stripWidth;
  out.width = leftArea + stripWidth + rightArea;
  out.height = header + out.panelsHeight;
  // Copies the measurements and the pointer lists, but those pointers lead into the caller's
  // panels and layout, and the layout itself is held by reference.
  out.draw = [=, &layout](DrawingSurface& surface, double x, double y, FrameCollector& collector) {
    const double stripLeft = x + leftArea;
    const std::vector<double>& columnCentres = layout.columnCenters;
    double cursor = y;
    if (titled) {
      drawText(surface, titleFont, "center", "alphabetic", *layout.title, stripLeft + stripWidth / 2,
               cursor + roundHalfUp(1.15 * titleSize));
    }
    cursor += titleBand;
    for (const StackBracket* bracket : brackets) {
      // Reaching 0.4 of the spacing past the outer centres leaves at least 0.2 between brackets on
      // adjacent lanes: 10 px where lanes are 50 px apart.
      const double x0 = stripLeft + columnCentres[static_cast<std::size_t>(bracket->from)] - 0.4 * spacing;
      const double x1 = stripLeft + columnCentres[static_cast<std::size_t>(bracket->to)] + 0.4 * spacing;
      drawText(surface, labelFont, "center", "alphabetic", bracket->label, (x0 + x1) / 2,
               cursor + roundHalfUp(1.05 * labelSize));
      // The half pixel centres a 1 px line on a pixel row when the cursor is whole, so it isn't
      // smeared over two.
      const double lineY = cursor + roundHalfUp(1.55 * labelSize) + 0.5;
      strokeLine(surface, x0, lineY, x1, lineY, std::max(1.0, roundHalfUp(1.2 * s)));
    }
    cursor += bracketBand;
    for (std::size_t i = 0; i < labelCount; ++i) {
      const std::string& label = layout.columnLabels[i];
      if (label.empty()) continue;
      const double centre = stripLeft + columnCentres[i];
      if (!rotated) {
        drawText(surface, labelFont, "center", "alphabetic", label, centre, cursor + roundHalfUp(1.1 * labelSize));
        continue;
      }
      // The origin moves to the label's foot near its lane centre and turns by -45 degrees, so
      // text drawn at (0, 0) rises to the right. Restoring undoes both before the next label.
      surface.save();
      surface.translate(centre - 0.2 * labelSize, cursor + labelBand - roundHalfUp(0.3 * labelSize));
      surface.rotate(-std::numbers::pi / 4);
      drawText(surface, labelFont, "left", "alphabetic", label, 0, 0);
      surface.restore();
    }
    cursor += labelBand;
    for (const StackMatrixRow* row : rows) {
      const double baseline = cursor + roundHalfUp(1.1 * labelSize);
      if (!row->name.empty()) {
        drawText(surface, labelFont, "right", "alphabetic", row->name, stripLeft - tickColumn - sideGap, baseline);
      }
      // Cells beyond the last lane centre have no position and are ignored.
      for (std::size_t j = 0; j < row->cells.size() && j < columnCentres.size(); ++j) {
        if (row->cells[j].empty()) continue;
        // A lone hyphen reads as a minus sign in a treatment matrix.
        const std::string cell = row->cells[j] == "-" ? "\u2212" : row->cells[j];
        drawText(surface, labelFont, "center", "alphabetic", cell, stripLeft + columnCentres[j], baseline);
      }
      cursor += rowHeight;
    }
    if (!rows.empty()) cursor += halfGap;
    if (annotated) cursor += halfGap;

    for (const RasterPanel* strip : strips) {
      // Strips share one left edge, which keeps their lanes under the same centres even when their
      // widths differ; the right-hand texts line up past the widest strip.
      paintRasterPanel(surface, *strip, static_cast<int>(stripLeft), static_cast<int>(cursor), collector.panelRects);
      if (strip->side) {
        const double middle = cursor + strip->height / 2.0;
        if (strip->side->left && !strip->side->left->empty()) {
          drawText(surface, labelFont, "right", "middle", *strip->side->left, stripLeft - tickColumn - sideGap, middle);
        }
        if (strip->side->right && !strip->side->right->empty()) {
          drawText(surface, labelFont, "left", "middle", *strip->side->right, stripLeft + stripWidth + sideGap, middle);
        }
        // Starting at minus infinity lets the first labelled tick pass the distance test.
        double lastLabel = -std::numeric_limits<double>::infinity();
        for (const SideTick& tick : strip->side->ticks) {
          // Written as a negated range test so that a NaN position is skipped along with those
          // outside the strip.
          if (!(tick.y >= 0 && tick.y <= strip->height)) continue;
          const double tickY = cursor + roundHalfUp(tick.y) + 0.5;
          // The mark is drawn before the label test, so a tick whose label is left out still
          // shows. At tick size 11 labels need 11.55 px: of ticks at 10, 20 and 30, the one at 20
          // loses its label. Distance is measured downwards, so a tick listed after a lower
          // labelled one gets no label either.
          strokeLine(surface, stripLeft - tickLength, tickY, stripLeft - 1, tickY, std::max(1.0, roundHalfUp(s)));
          // Labels closer than a line apart would overprint: the later one is left out.
          if (tick.label.empty() || tickY - lastLabel < 1.05 * tickSize) continue;
          drawText(surface, tickFont, "right", "middle", tick.label, stripLeft - tickLength - 2, tickY);
          lastLabel = tickY;
        }
      }
      cursor += strip->height + stripGap;
    }
  };
  return out;
}

LaidOutPanels layoutPanels(const std::vector<Panel>& panels, const std::optional<PanelLayout>& layout, double scale,
                           DrawingSurface& measuring) {
  // The optional is read in place, so a stack's draw function refers to the caller's own layout
  // and not to a copy.
  if (layout) {
    if (const auto* grid = std::get_if<GridLayout>(&*layout)) return gridLayout(panels, scale, *grid);
    const bool allRaster = std::all_of(panels.begin(), panels.end(),
                                       [](const Panel& p) { return std::holds_alternative<RasterPanel>(p); });
    if (allRaster) return stackLayout(panels, scale, std::get<StackLayout>(*layout), measuring);
  }
  // Reached without a layout, or when a stack layout meets a vector panel; the grid then falls
  // back to three columns at most.
  return gridLayout(panels, scale, std::nullopt);
}

// Greedy: an item joins the last line if the whole joined text still fits, and otherwise opens a
// new one. At width 100, a joined pair measuring 90 stays together, and a third item bringing it
// to 130 starts the next line. No items give no lines.
std::vector<std::string> wrapItems(DrawingSurface& surface, const std::vector<std::string>& items,
                                   std::string_view separator, double width) {
  std::vector<std::string> lines;
  for (const std::string& item : items) {
    if (!lines.empty()) {
      std::string joined = lines.back() + std::string(separator) + item;
      if (surface.measureText(joined).width <= width) {
        lines.back() = std::move(joined);
        continue;
      }
    }
    lines.push_back(item);
  }
  return lines;
}

}  // namespace tsy
