/*
 * Turns one styled rendering of a module into a picture without annotations. cleanRender edits the
 * style, runs the caller's render function with it, reduces the result by module id, and leaves
 * renames and hidden labels to relabel. Reduction keeps raster panels, lifts images out of vector
 * panels, or strips panels in place; the first two routes fall back to stripping when they find no
 * picture. The key tables are constant and the regexes are built on first use, so no other state
 * is kept between calls.
 */
#include "render/labels/clean_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <string>
#include <utility>

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "render/labels/relabel.h"
#include "render/labels/wide_text.h"

namespace tsy {

namespace {

// A key here is set to false only when the style holds a boolean under it. "stats" is also in
// kNone, so stats true ends as false while stats "anova" ends as "none".
constexpr std::array kSwitchedOff = {
    "markerOverlay", "showQuantChart", "showNames", "showKda", "showSizes", "showRoi", "showTitles",
    "showScaleBar", "scaleBarLabel", "bar", "scaleBar", "edges", "markers", "chart", "showChart", "showMask",
    "showCrosshair", "showPunctaCalls", "showArrows", "showQuant", "showContours", "showContour",
    "showCalliperRings", "showCountRings", "showWindowMark", "showRuler", "showCalipers", "showBoxes",
    "showLabels", "showCurve", "showGates", "showPercent", "markIc50", "showPlate", "showCellValues",
    "showGuides", "showParamInset", "showFractionTicks", "showQuality", "thresholdLines", "marks",
    "showCellText", "stats", "peak", "edge", "counts", "outside", "showValues", "showLineLabels",
    "showFusionLabels", "showP", "showHr", "medianLines", "riskTable", "markCutoff", "showMetrics",
    "highlightOutliers", "markOutliers", "matrixValues", "showUln", "showThreshold"};
constexpr std::array kZeroed = {"topLabels", "topHubLabels", "topCallouts", "topGeneLabels"};
constexpr std::array kNone = {"labels", "clusterLabels", "comparisons", "stats"};

constexpr std::array<std::string_view, 4> kBlotModules = {"wb", "wb-membrane", "gel-na", "gel-protein"};
constexpr std::array<std::string_view, 8> kStainModules = {"immunofluorescence", "fluorstain", "mihc",
                                                           "histology", "specialstain", "scratch",
                                                           "transwell", "colony"};

// Modules whose pictures sit inside vector panels, with the clean grid's column limit.
int pictureColumns(std::string_view moduleId) {
  static constexpr std::pair<std::string_view, int> kColumns[] = {
      {"northern", 1}, {"emsa", 1},       {"ivis", 1},        {"exvivo", 1},     {"gait-pain", 1},
      {"antibiotic", 2}, {"spatial-tx", 2}, {"foundation", 2},  {"incucyte", 3},   {"tem", 3},
      {"autophagy", 3}, {"confocal-z", 3}, {"organoid", 3},    {"ultrasound", 3}, {"pet-mri", 3},
      {"behavior", 3}, {"elispot", 4},     {"virology", 6}};
  for (const auto& [id, columns] : kColumns) {
    if (id == moduleId) return columns;
  }
  // Zero marks a module without a picture limit, and reduceToClean then goes on to plain
  // stripping.
  return 0;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr auto kFlags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;

bool isStripped(const Primitive& item, const PlotBox& plot) {
  // y grows downwards. With the plot top at 20 the cut is 17.5: a text at y 10 goes, one at y 18
  // stays.
  const double cut = plot.y - 2.5;
  if (const auto* text = std::get_if<TextPrimitive>(&item)) return text->y < cut;
  if (const auto* line = std::get_if<LinePrimitive>(&item)) {
    // Both ends must lie above the cut and the horizontal span must exceed 6, so short ticks and
    // vertical lines stay: a line from x 40 to 44 is kept, one from 40 to 90 is not.
    return line->y1 < cut && line->y2 < cut && std::fabs(line->x2 - line->x1) > 6;
  }
  if (const auto* path = std::get_if<PathPrimitive>(&item)) {
    // Significance brackets: short polylines over the plot.
    const std::size_t n = path->points.size();
    // Bracket feet may reach 1 below the plot top, so y 21 still passes for a top of 20. One lower
    // point, or a seventh point, keeps the path; this spares curves that run down into the plot.
    return n >= 2 && n <= 6 &&
           std::all_of(path->points.begin(), path->points.end(),
                       [&](const ScenePoint& p) { return p.y <= plot.y + 1; });
  }
  return false;
}

RenderResult pictureResult(std::vector<Panel> panels, int columns) {
  RenderResult out;
  // Read before the move below takes the contents of panels.
  const int count = static_cast<int>(panels.size());
  out.panels = std::move(panels);
  // The limit is lowered to the panel count, so 2 pictures under a limit of 3 give 2 columns, and
  // the result is at least 1.
  out.layout = GridLayout{std::max(1, std::min(columns, count))};
  return out;
}

// Raster panels only, without titles or side texts.
std::vector<Panel> bareRasterPanels(const RenderResult& rendered) {
  std::vector<Panel> panels;
  for (const Panel& panel : rendered.panels) {
    if (const auto* raster = std::get_if<RasterPanel>(&panel)) {
      RasterPanel copy = *raster;
      copy.title.reset();
      copy.side.reset();
      panels.push_back(std::move(copy));
    }
  }
  return panels;
}

// Every raster panel and every sizeable image of a vector panel as an untitled panel.
std::vector<Panel> cutOutPictures(const RenderResult& rendered) {
  std::vector<Panel> panels;
  // One counter runs across the panels, so several images from the same panel still get distinct
  // ids, such as "a-clean-1" and "a-clean-2".
  int counter = 0;
  auto cleanId = [&](const std::string& source) { return source + "-clean-" + std::to_string(counter++); };
  for (const Panel& panel : rendered.panels) {
    if (const auto* raster = std::get_if<RasterPanel>(&panel)) {
      RasterPanel copy = *raster;
      copy.id = cleanId(raster->id);
      copy.title.reset();
      copy.side.reset();
      panels.push_back(std::move(copy));
      continue;
    }
    const auto& vector = std::get<VectorPanel>(panel);
    for (const Primitive& item : vector.items) {
      const auto* image = std::get_if<ImagePrimitive>(&item);
      // w and h are the size on the panel, width and height the size of the pixel source. Both
      // must be large enough: an image 20 wide on the panel, or with 19 source pixels, is skipped.
      if (image == nullptr || image->w < 21 || image->h < 21 || image->width < 20 || image->height < 20) continue;
      VectorPanel picture;
      picture.id = cleanId(vector.id);
      // An image of 100.4 by 22.5 gets a panel of 100 by 24, as 22.5 rounds to 23 and is then
      // raised. The image itself keeps its unrounded size.
      picture.width = std::max(24.0, roundHalfUp(image->w));
      picture.height = std::max(24.0, roundHalfUp(image->h));
      picture.plot = PlotBox{0, 0, picture.width, picture.height};
      ImagePrimitive placed = *image;
      placed.x = 0;
      placed.y = 0;
      picture.items.push_back(std::move(placed));
      panels.push_back(std::move(picture));
    }
  }
  return panels;
}

// Edits the result it is given, so layout and notes survive while hit groups are dropped. A raster
// side loses its left and right text but keeps its ticks.
RenderResult strippedResult(RenderResult rendered) {
  for (Panel& panel : rendered.panels) {
    if (auto* vector = std::get_if<VectorPanel>(&panel)) {
      vector->title.clear();
      *vector = stripAnnotations(std::move(*vector));
    } else {
      auto& raster = std::get<RasterPanel>(panel);
      raster.title.reset();
      if (raster.side) {
        raster.side->left.reset();
        raster.side->right.reset();
      }
    }
  }
  rendered.hits.clear();
  return rendered;
}

}  // namespace

nlohmann::json cleanStyle(const nlohmann::json& style, std::string_view moduleId) {
  // A style that is not an object, such as null, starts as an empty one. Apart from `__clean` no
  // key is added: the steps below change a key only if it exists with the expected type.
  nlohmann::json out = style.is_object() ? style : nlohmann::json::object();
  out["__clean"] = true;
  // laneLabels is in this list and the next because either form, string or array, has its own
  // empty value.
  for (const char* key : {"title", "laneLabels"}) {
    if (auto it = out.find(key); it != out.end() && it->is_string()) *it = "";
  }
  for (const char* key : {"laneLabels", "groups", "matrix"}) {
    if (auto it = out.find(key); it != out.end() && it->is_array()) *it = nlohmann::json::array();
  }
  for (std::string_view key : kSwitchedOff) {
    if (key == "scaleBar" && moduleId == "ephys") continue;
    if (key == "showCurve" && moduleId != "ivis") continue;
    if (auto it = out.find(key); it != out.end() && it->is_boolean()) *it = false;
  }
  for (const char* key : kZeroed) {
    if (auto it = out.find(key); it != out.end() && it->is_number()) *it = 0;
  }
  for (const char* key : kNone) {
    if (auto it = out.find(key); it != out.end() && it->is_string()) *it = "none";
  }
  return out;
}

bool isStatisticsAnnotation(std::string_view text) {
  // This pattern has to cover the whole text, so "NS (vs control)" passes and "n.s." does not. The
  // bracket may be ASCII or full-width.
  static const std::wregex starsOrNs(L"^(?:\\*+|ns)(?:\\s*[(\uFF08][^)\uFF09]*[)\uFF09])?$", kFlags);
  static const std::wregex namedTest(L"\\b(?:ANOVA|Kruskal|Welch|Mann-Whitney|Wilcoxon|Log-rank|Mantel-Cox)\\b",
                                     kFlags);
  // The letter must open the text or follow a space, bracket or comma, so "top = 3" is no P value.
  // A digit or point must follow the sign: "(p<.05)" matches, "p-value" does not.
  static const std::wregex pValue(L"(?:^|[\\s(,\uFF08\uFF0C])(?:p|fdr|q)\\s*[=<]\\s*[0-9.]", kFlags);
  // The name must be followed by =, :, ≈ or the end of the text: "AUC" alone matches, "C-index
  // 0.7" does not. "BIC50 = 2" fails because a letter precedes the name.
  static const std::wregex effect(
      L"(?:^|[\\s(,\uFF08\uFF0C])(?:IC50|EC50|CC50|LC50|GI50|Kd|Km|Vmax|Kcat|HR|OR|RR|AUC|C-index|R\u00B2|LLOQ|"
      L"ULOQ|ULN)\\s*(?:=|:|\u2248|$)",
      kFlags);
  static const std::wregex threshold(L"^(?:阈值|校正后 P|Threshold|Cut-?off)", kFlags);
  const std::wstring w = toWide(trimText(text));
  return std::regex_match(w, starsOrNs) || std::regex_search(w, namedTest) || std::regex_search(w, pValue) ||
         std::regex_search(w, effect) || std::regex_search(w, threshold);
}

VectorPanel stripAnnotations(VectorPanel panel) {
  const PlotBox plot = panel.plot;
  // The position-based pass runs only for a plot of real size with more than 6.5 of room above it.
  // Without that room, as with a top at 5, titles stay.
  if (plot.width > 20 && plot.height > 20 && plot.y > 6.5) {
    std::erase_if(panel.items, [&](const Primitive& item) { return isStripped(item, plot); });
  }
  const bool usablePlot = plot.width > 0 && plot.height > 0;
  std::erase_if(panel.items, [&](const Primitive& item) {
    const auto* text = std::get_if<TextPrimitive>(&item);
    if (text == nullptr) return false;
    if (trimText(text->text).empty()) return true;
    if (!isStatisticsAnnotation(text->text)) return false;
    if (!usablePlot) return true;
    // Statistics go only inside the plot's columns, widened by 4, and down to 2 above its bottom.
    // For a plot at (30, 20) of 150 x 100 that is x 26 to 184 and y up to 118, so an "ns" at x 195
    // stays.
    return text->x >= plot.x - 4 && text->x <= plot.x + plot.width + 4 && text->y <= plot.y + plot.height - 2;
  });
  return panel;
}

RenderResult reduceToClean(RenderResult rendered, std::string_view moduleId) {
  if (listed(kBlotModules, moduleId)) {
    // The pictures are copies, so rendered is still whole for the stripping at the end if none are
    // found.
    std::vector<Panel> strips = bareRasterPanels(rendered);
    if (!strips.empty()) {
      StackLayout stack;
      if (rendered.layout) {
        // Only the column centres pass to the new stack, which keeps the lane spacing; titles,
        // column labels, brackets and matrix are left behind.
        if (const auto* source = std::get_if<StackLayout>(&*rendered.layout)) stack.columnCenters = source->columnCenters;
      }
      RenderResult out;
      out.panels = std::move(strips);
      out.layout = std::move(stack);
      return out;
    }
  } else if (listed(kStainModules, moduleId)) {
    std::vector<Panel> images = bareRasterPanels(rendered);
    if (!images.empty()) {
      int columns = std::min(4, static_cast<int>(images.size()));
      if (rendered.layout) {
        // The module's own grid replaces the default of at most 4 columns. Five images give 4
        // columns without a grid and 2 with a grid of 2.
        if (const auto* grid = std::get_if<GridLayout>(&*rendered.layout)) columns = grid->columns;
      }
      return pictureResult(std::move(images), columns);
    }
  } else if (const int columns = pictureColumns(moduleId); columns > 0) {
    std::vector<Panel> pictures = cutOutPictures(rendered);
    if (!pictures.empty()) return pictureResult(std::move(pictures), columns);
  }
  return strippedResult(std::move(rendered));
}

RenderResult cleanRender(std::string_view moduleId, const StyledRender& render, const nlohmann::json& style,
                         const TextSettings& settings) {
  RenderResult reduced = reduceToClean(render(cleanStyle(style, moduleId)), moduleId);
  // Built afresh instead of copied so that the user's added labels stay out of the clean picture.
  TextSettings cleanSettings;
  cleanSettings.lang = settings.lang;
  cleanSettings.relabel = settings.relabel;
  cleanSettings.hidden = settings.hidden;
  // relabel needs a map to write its renames to; this one is dropped on return, so the caller's
  // map is not touched.
  TextMap renames;
  return relabel(std::move(reduced), {}, cleanSettings, renames).rendered;
}

}  // namespace tsy
