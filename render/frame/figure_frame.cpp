/*
 * Lays out panels, adds a footer and, for simulated data, a corner tag, and paints the result on a
 * raster that can be mirrored into an SVG. frame and composeBoard work out sizes with a small
 * measuring surface and pack them with a draw callback into a FigureBody; compose then fixes the
 * canvas size, runs the callback and draws tag and footer. A FrameCollector passed through the
 * callback gathers the panel rectangles, which end up in the ComposedFigure. tilePanelRects and
 * handles use them afterwards to place hit targets in figure pixels.
 */
#include "render/frame/figure_frame.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/failure.h"
#include "engine/provenance/marks.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"
#include "render/codec/png_codec.h"
#include "render/frame/corner_tag.h"
#include "render/frame/panel_layout.h"
#include "render/scene/font_lists.h"
#include "render/scene/mirrored_surface.h"
#include "render/scene/scene_painter.h"
#include "render/scene/svg_recorder.h"
#include "render/surface/raster_surface.h"

namespace tsy {

namespace {

constexpr std::string_view kStatementSeparator = " · ";

// The block the footer and tag are arranged around, with the sizes derived from it.
struct FigureBody {
  double width = 0;
  double height = 0;
  double margin = 0;
  double headlineSize = 0;
  // The size the tag is scaled from: the shorter side of the body's panels or board, capped at 420
  // px times the scale.
  double referenceSize = 0;
  // Matters when the footer or the tag makes the content wider than the body; boards then keep to
  // the left margin.
  bool centred = true;
  // Paints the body with its top left at x, y; compose calls it once per figure.
  std::function<void(DrawingSurface&, double x, double y, FrameCollector&)> draw;
};

struct FooterText {
  std::vector<std::string> headline;
  std::vector<std::string> details;
};

struct TagRequest {
  TagStyle style;
  std::string_view text;
};

// All sizes are settled before the raster is created, because its dimensions depend on the wrapped
// footer and the tag. Drawing then goes background, body, tag, footer, border, so the tag lies
// over whatever the body painted.
ComposedFigure compose(const FigureBody& body, const FooterText& footer, const std::optional<TagRequest>& tag,
                       double scale, bool simulated, const std::optional<SvgMeta>& svg, DrawingSurface& measuring,
                       const char* missingTag) {
  const double m = body.margin;
  const double h = body.headlineSize;
  const double d = std::max(8.0, roundHalfUp(0.8 * h));
  const std::string headlineFont = fontShorthand(700, h, kCjkFontList);
  const std::string detailFont = fontShorthand(400, d, kCjkFontList);

  std::optional<TagMetrics> tagSize;
  if (tag) tagSize = tagMetrics(measuring, scale, tag->text, body.referenceSize);

  measuring.setFont(headlineFont);
  // The widest of body, tag plus 8 px and single headline line sets the width, so a headline line
  // always fits.
  double contentWidth = std::max(body.width, tagSize ? tagSize->width + 8 : 0.0);
  for (const std::string& line : footer.headline) contentWidth = std::max(contentWidth, measuring.measureText(line).width);
  std::vector<std::string> headline = footer.headline;
  const std::string oneLine = joinTexts(footer.headline, kStatementSeparator);
  // The headline lines are merged into one when that fits the width just found; otherwise each
  // keeps its own line. Merging never widens the canvas.
  if (measuring.measureText(oneLine).width <= contentWidth) headline = {oneLine};
  measuring.setFont(detailFont);
  // Details wrap to the content width and don't widen it, so contentWidth must be final here.
  const std::vector<std::string> details = wrapItems(measuring, footer.details, "  |  ", contentWidth);

  const double headlineStep = roundHalfUp(1.45 * h);
  const double detailStep = roundHalfUp(1.5 * d);
  const double footerGap = roundHalfUp(0.6 * m);
  const double footerHeight = footerGap + static_cast<double>(headline.size()) * headlineStep +
                              static_cast<double>(details.size()) * detailStep;
  const double canvasWidth = contentWidth + 2 * m;
  FigureRect tagArea;
  double panelsTop = m;
  if (tagSize) {
    // With a margin of 24 the tag strip starts at x 16, y 11, nearer the edge than the panels. It
    // spans the canvas, so the choice of corner doesn't move the panels.
    tagArea.x = std::max(8.0, roundHalfUp(0.65 * m));
    tagArea.y = std::max(8.0, roundHalfUp(0.45 * m));
    tagArea.width = std::max(tagSize->width + 4, canvasWidth - 2 * tagArea.x);
    tagArea.height = tagSize->height + 4;
    panelsTop = tagArea.y + tagArea.height + std::max(6.0, roundHalfUp(8 * scale));
  }
  const double canvasHeight = panelsTop + body.height + footerHeight + roundHalfUp(0.7 * m);

  RasterSurface raster(canvasWidth, canvasHeight);
  std::optional<SvgRecorder> recorder;
  std::optional<MirroredSurface> mirror;
  if (svg) {
    recorder.emplace([](const RgbaImage& image) {
      return encodePng(image.rgba, static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height));
    });
    mirror.emplace(raster, *recorder);
  }
  DrawingSurface& surface = mirror ? static_cast<DrawingSurface&>(*mirror) : raster;
  // The raster's whole-pixel size is used from here on, since canvasWidth can be fractional when
  // text sets it.
  const int width = raster.width();
  const int height = raster.height();

  FrameCollector collector;
  surface.setFillStyle("#ffffff");
  surface.fillRect(0, 0, width, height);
  // The margin is already whole, so flooring the offset starts a centred body on a whole pixel.
  const double bodyX = body.centred ? m + std::floor((contentWidth - body.width) / 2) : m;
  body.draw(surface, bodyX, panelsTop, collector);
  if (tag) {
    collector.tags.push_back(drawTag(surface, tagArea, tag->style, scale, tag->text, body.referenceSize));
    collector.tagRects.push_back(tagArea);
  }

  const double panelsBottom = panelsTop + body.height;
  surface.setFillStyle("rgba(0,0,0,0.3)");
  // For a margin of 24 the gap is 14 and the rule sits 14 - 6 = 8 px below the panels.
  surface.fillRect(m, panelsBottom + footerGap - roundHalfUp(0.45 * footerGap), contentWidth, 1);
  double running = panelsBottom + footerGap;
  surface.setTextAlign("left");
  surface.setTextBaseline("alphabetic");
  surface.setFont(headlineFont);
  surface.setFillStyle("#000000");
  for (const std::string& line : headline) {
    surface.fillText(line, m, running + roundHalfUp(1.05 * h));
    running += headlineStep;
  }
  surface.setFont(detailFont);
  surface.setFillStyle("#222222");
  for (const std::string& line : details) {
    surface.fillText(line, m, running + roundHalfUp(1.1 * d));
    running += detailStep;
  }
  surface.setStrokeStyle("rgba(0,0,0,0.18)");
  surface.setLineWidth(1);
  // Half-pixel coordinates put the 1 px border exactly on the outermost pixels.
  surface.strokeRect(0.5, 0.5, width - 1, height - 1);

  // Counts the tags collected while drawing instead of relying on the request, so a board for
  // which no tag was found is refused here, after the body has run and before a result is
  // assembled.
  if (simulated && collector.tags.size() != 1) throw Failure(missingTag);

  ComposedFigure figure;
  figure.width = width;
  figure.height = height;
  figure.panelRects = std::move(collector.panelRects);
  figure.tags = std::move(collector.tags);
  figure.tagRects = std::move(collector.tagRects);
  // The SVG reads the finished surface first; then its pixels move into the figure, uncopied.
  if (svg) figure.svg = recorder->finish(raster, width, height, *svg);
  figure.rgba = raster.takeImageData().rgba;
  return figure;
}

constexpr const char* kFigureTagMissing = "every simulated figure must carry its top-corner tag";
constexpr const char* kBoardTagMissing = "every simulated board must carry its top-corner tag";

}  // namespace

// The English pair is put together directly; the Chinese one is cut at the first separator, which
// kStatementZh must therefore contain. compose can join the halves again with the same separator.
std::vector<std::string> statementLines(Language lang) {
  if (lang == Language::En) return {std::string(marks::kStatementEn), "SIMULATED"};
  const std::string_view statement = marks::kStatementZh;
  const std::size_t cut = statement.find(kStatementSeparator);
  return {std::string(statement.substr(0, cut)), std::string(statement.substr(cut + kStatementSeparator.size()))};
}

std::vector<std::string> measuredHeadline(Language lang) {
  return {lang == Language::En ? "Analysis of measured data" : "实测数据分析"};
}

// A free-text detail replaces the step count completely, and exclusions are mentioned only along
// with steps. A record with 3 steps and 2 exclusions gives the source and one item, "Processing
// steps: 3; values excluded: 2".
std::vector<std::string> measuredDetails(const MeasuredRecord& record) {
  const bool en = record.lang == Language::En;
  std::vector<std::string> details = {(en ? "Source " : "原件 ") + record.sourceName};
  if (record.detail) {
    details.push_back(*record.detail);
  } else if (record.steps > 0) {
    std::string line = en ? "Processing steps: " + std::to_string(record.steps) : "处理 " + std::to_string(record.steps) + " 步";
    if (record.excluded > 0) {
      line += en ? "; values excluded: " + std::to_string(record.excluded)
                 : "，排除 " + std::to_string(record.excluded) + " 个值";
    }
    details.push_back(std::move(line));
  } else {
    details.push_back(en ? "No processing" : "未做处理");
  }
  return details;
}

ComposedFigure frame(const FrameInput& input) {
  if (input.panels.empty()) throw Failure("a figure needs at least one panel");
  const bool simulated = input.origin == FrameOrigin::Simulated;
  if (simulated && !input.tag) throw Failure(kFigureTagMissing);
  const double s = input.scale;
  std::unique_ptr<DrawingSurface> measuring = createSurface(8, 8);
  const LaidOutPanels laid = layoutPanels(input.panels, input.layout, s, *measuring);

  FigureBody body;
  body.width = laid.width;
  body.height = laid.height;
  const double shorter = std::min(laid.panelsWidth, laid.panelsHeight);
  // For 400 by 300 panels at scale 1 the candidates are 8, 24 and 8 (7.5 rounded up), so the
  // margin is 24; the share of the panel size takes over only on large figures.
  body.margin = std::max({8.0, roundHalfUp(24 * s), roundHalfUp(0.025 * shorter)});
  body.headlineSize = std::max({9.0, roundHalfUp(15 * s), roundHalfUp(0.016 * laid.width)});
  body.referenceSize = std::min(shorter, roundHalfUp(420 * s));
  body.draw = laid.draw;

  FooterText footer;
  std::optional<TagRequest> tag;
  if (simulated) {
    footer.headline = statementLines(input.info.lang);
    tag = TagRequest{*input.tag, tagText(input.info.lang)};
  } else {
    // A measured frame without a record is still labelled, from a default one. The footer language
    // comes from the record, not from input.info.
    const MeasuredRecord record = input.record.value_or(MeasuredRecord{});
    footer.headline = measuredHeadline(record.lang);
    footer.details = measuredDetails(record);
  }
  return compose(body, footer, tag, s, simulated, input.svg, *measuring, kFigureTagMissing);
}

// Works in passes: lay out the tiles and fill rows, size rows and board, build the footer, choose
// the tag, then let compose run the draw callback. laid keeps each layout at its tile's index, and
// rows holds those indices.
ComposedFigure composeBoard(const BoardInput& input) {
  if (input.tiles.empty()) throw Failure("a board needs at least one tile");
  for (const Tile& tile : input.tiles) {
    if (tile.input.panels.empty()) throw Failure("a tile needs at least one panel");
  }
  const double s = input.scale;
  const bool en = input.lang == Language::En;
  std::unique_ptr<DrawingSurface> measuring = createSurface(8, 8);

  // The cast to int needs a finite, bounded number. Non-finite values and those that round to
  // zero, such as 0.4, mean 2 columns; -3 becomes 1 and 9 becomes 6.
  const double roundedColumns = std::isfinite(input.columns) ? roundHalfUp(input.columns) : 0;
  const int columns = static_cast<int>(std::clamp(roundedColumns == 0 ? 2.0 : roundedColumns, 1.0, 6.0));
  std::vector<LaidOutPanels> laid;
  std::vector<std::vector<std::size_t>> rows;
  int used = 0;
  for (std::size_t i = 0; i < input.tiles.size(); ++i) {
    const Tile& tile = input.tiles[i];
    laid.push_back(layoutPanels(tile.input.panels, tile.input.layout, s, *measuring));
    const double span = std::isfinite(tile.span) ? roundHalfUp(tile.span) : 1;
    const int taken = static_cast<int>(std::clamp(span, 1.0, static_cast<double>(columns)));
    // Tiles keep their order and never go back to fill a hole. With 2 columns and spans 2, 1, 1, 2
    // the rows are {0}, {1, 2}, {3}. A span is clamped to columns, so a fresh row can take any
    // tile.
    if (rows.empty() || used + taken > columns) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(i);
    used += taken;
  }

  const double gap = std::max(8.0, roundHalfUp(28 * s));
  const double labelSize = std::max(11.0, roundHalfUp(20 * s));
  const double titleSize = std::max(9.0, roundHalfUp(13 * s));
  const double labelBand = roundHalfUp(1.5 * labelSize);
  std::vector<double> rowHeights;
  double boardWidth = 0, boardHeight = 0;
  for (const auto& row : rows) {
    // A row is created only together with its first tile, so size() - 1 can't wrap below zero.
    double rowWidth = gap * static_cast<double>(row.size() - 1);
    double tallest = 0;
    for (std::size_t i : row) {
      rowWidth += laid[i].width;
      tallest = std::max(tallest, laid[i].height);
    }
    rowHeights.push_back(tallest + labelBand);
    boardWidth = std::max(boardWidth, rowWidth);
    boardHeight += rowHeights.back();
  }
  boardHeight += gap * static_cast<double>(rows.size() - 1);

  std::vector<std::string> simulatedLabels, measuredLabels;
  const Tile* firstSimulated = nullptr;
  for (const Tile& tile : input.tiles) {
    // Any origin other than Measured counts as simulated and so makes the board need a tag.
    if (tile.input.origin == FrameOrigin::Measured) {
      measuredLabels.push_back(tile.label);
    } else {
      simulatedLabels.push_back(tile.label);
      if (firstSimulated == nullptr) firstSimulated = &tile;
    }
  }
  const bool anySimulated = firstSimulated != nullptr;

  FooterText footer;
  const std::string_view listSeparator = en ? ", " : "、";
  if (anySimulated) {
    footer.headline = statementLines(input.lang);
    footer.details.push_back((en ? "Simulated panels: " : "模拟面板：") + joinTexts(simulatedLabels, listSeparator));
    if (!measuredLabels.empty()) {
      footer.details.push_back((en ? "Measured panels: " : "实测面板：") + joinTexts(measuredLabels, listSeparator));
    }
  } else {
    footer.headline = measuredHeadline(input.lang);
    footer.details.push_back(en ? "Panels " + joinTexts(measuredLabels, listSeparator) + " are all measured data"
                                : "面板 " + joinTexts(measuredLabels, listSeparator) + " 均为实测数据");
  }
  for (const Tile& tile : input.tiles) {
    if (tile.input.origin == FrameOrigin::Measured) footer.details.push_back(tile.label + "\u3000" + tile.line);
  }

  // The board's own tag wins; failing that, the first simulated tile that has one lends its style
  // and its own language. If none has a tag this stays empty and compose throws kBoardTagMissing.
  std::optional<TagRequest> tag;
  if (anySimulated) {
    if (input.tag) {
      tag = TagRequest{*input.tag, tagText(input.lang)};
    } else {
      for (const Tile& tile : input.tiles) {
        if (tile.input.origin != FrameOrigin::Measured && tile.input.tag) {
          tag = TagRequest{*tile.input.tag, tagText(tile.input.info.lang)};
          break;
        }
      }
    }
  }

  std::vector<TileRect> tileRects;
  FigureBody body;
  body.width = boardWidth;
  body.height = boardHeight;
  const double shorter = std::min(boardWidth, boardHeight);
  body.margin = std::max({8.0, roundHalfUp(24 * s), roundHalfUp(0.02 * shorter)});
  body.headlineSize = std::max({9.0, roundHalfUp(15 * s), roundHalfUp(0.012 * boardWidth)});
  body.referenceSize = std::min(shorter, roundHalfUp(420 * s));
  body.centred = false;
  // Capturing by reference works because compose runs the callback before these locals go out of
  // scope. tileRects is filled in here, so it may be read only after compose has returned.
  body.draw = [&](DrawingSurface& surface, double x, double y, FrameCollector& collector) {
    const std::string labelFont = fontShorthand(700, labelSize, kCjkFontList);
    const std::string titleFont = fontShorthand(500, titleSize, kCjkFontList);
    double rowTop = y;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      double tileX = x;
      for (std::size_t i : rows[r]) {
        const Tile& tile = input.tiles[i];
        surface.setTextAlign("left");
        surface.setTextBaseline("alphabetic");
        surface.setFont(labelFont);
        surface.setFillStyle("#000000");
        surface.fillText(tile.label, tileX, rowTop + labelSize);
        if (tile.title && !tile.title->empty()) {
          // Measured while the label font is still set; after the next line the width would be
          // that of the title font.
          const double labelWidth = surface.measureText(tile.label).width;
          surface.setFont(titleFont);
          surface.setFillStyle("#333333");
          // With sizes 20 and 13 the title starts 10 px after the label and is raised by 1 px.
          surface.fillText(*tile.title, tileX + labelWidth + roundHalfUp(0.5 * labelSize),
                           rowTop + labelSize - roundHalfUp((labelSize - titleSize) * 0.15));
        }
        // A collector per tile lets the ids be prefixed before they join the board's. Only panel
        // rectangles are passed on, so tags in it don't count towards the board's one tag.
        FrameCollector tileCollector;
        laid[i].draw(surface, tileX, rowTop + labelBand, tileCollector);
        for (PanelRect& rect : tileCollector.panelRects) {
          rect.id = tile.label + ":" + rect.id;
          collector.panelRects.push_back(std::move(rect));
        }
        // The rectangle covers this tile's own label band and panels, not the full height of a row
        // with a taller neighbour.
        tileRects.push_back({tile.label, tileX, rowTop, laid[i].width, labelBand + laid[i].height});
        tileX += laid[i].width + gap;
      }
      rowTop += rowHeights[r] + gap;
    }
  };

  ComposedFigure figure = compose(body, footer, tag, s, anySimulated, input.svg, *measuring, kBoardTagMissing);
  figure.tileRects = std::move(tileRects);
  figure.simulated = std::move(simulatedLabels);
  return figure;
}

std::vector<Handle> handles(const RenderResult& result, const std::vector<PanelRect>& panelRects, double scale) {
  std::vector<Handle> out;
  for (const HitGroup& group : result.hits) {
    // Groups whose panel has no rectangle are dropped without an error; with duplicate ids the
    // first rectangle wins.
    const auto rect = std::find_if(panelRects.begin(), panelRects.end(),
                                   [&](const PanelRect& r) { return r.id == group.panelId; });
    if (rect == panelRects.end()) continue;
    for (const HitTarget& target : group.targets) {
      Handle handle;
      handle.kind = target.kind;
      handle.group = target.group;
      handle.index = target.index;
      handle.x = rect->x + target.x * scale;
      handle.y = rect->y + target.y * scale;
      handle.rx = target.rx * scale;
      handle.ry = target.ry * scale;
      // A target value of 2500 with factor 1000 becomes 2.5; a factor of 0 leaves the value as it
      // is, which avoids dividing by zero.
      handle.value = group.factor != 0 ? target.value / group.factor : target.value;
      handle.factor = group.factor;
      handle.locked = target.locked;
      handle.axis = group.axis;
      handle.axis.y0 = rect->y + group.axis.y0 * scale;
      handle.axis.y1 = rect->y + group.axis.y1 * scale;
      out.push_back(handle);
    }
  }
  return out;
}

std::vector<PanelRect> tilePanelRects(const ComposedFigure& figure, std::string_view label) {
  // The colon is part of the match, so label "A" takes "A:p" but not "AB:p". Panels of tiles that
  // share a label are returned together.
  const std::string prefix = std::string(label) + ":";
  std::vector<PanelRect> out;
  for (const PanelRect& rect : figure.panelRects) {
    if (rect.id.compare(0, prefix.size(), prefix) != 0) continue;
    PanelRect copy = rect;
    copy.id.erase(0, prefix.size());
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace tsy
