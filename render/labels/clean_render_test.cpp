/*
 * Checks the clean rendering from the style edit to the relabelled result. Small builders make
 * charts, strips and images whose coordinates and sizes sit on either side of the limits in the
 * code, and the tests compare what is left after each route of reduceToClean. The last test runs
 * the whole chain with a render function that records the style it receives.
 */
#include "render/labels/clean_render.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

using json = nlohmann::json;

// Keys appear with the type that is switched and with another type, so that both the change and
// the type check are covered: topLabels 10 becomes 0, while topGeneLabels "5" stays.
TEST(CleanStyle, SwitchesAnnotationsOff) {
  // The outer braces become a JSON object because each entry is a pair that starts with a string.
  // {"a", "b"} holds plain strings instead of pairs, so it stays an array.
  const json style = {{"title", "Blot"},        {"laneLabels", {"a", "b"}}, {"groups", {1, 2}},
                      {"matrix", "keep"},       {"showNames", true},        {"showKda", "yes"},
                      {"stats", "anova"},       {"labels", "top"},          {"topLabels", 10},
                      {"scaleBar", true},       {"showCurve", true},        {"gamma", 1.2},
                      {"markers", false},       {"riskTable", true},        {"topGeneLabels", "5"}};
  const json clean = cleanStyle(style, "ephys");
  EXPECT_EQ(clean["__clean"], true);
  EXPECT_EQ(clean["title"], "");
  EXPECT_EQ(clean["laneLabels"], json::array());
  EXPECT_EQ(clean["groups"], json::array());
  EXPECT_EQ(clean["matrix"], "keep");  // only a list is emptied
  EXPECT_EQ(clean["showNames"], false);
  EXPECT_EQ(clean["showKda"], "yes");  // only booleans are switched
  EXPECT_EQ(clean["stats"], "none");
  EXPECT_EQ(clean["labels"], "none");
  EXPECT_EQ(clean["topLabels"], 0);
  EXPECT_EQ(clean["topGeneLabels"], "5");
  EXPECT_EQ(clean["scaleBar"], true);   // ephys keeps its scale bar
  EXPECT_EQ(clean["showCurve"], true);  // only ivis hides its curve
  EXPECT_EQ(clean["gamma"], 1.2);
  EXPECT_EQ(clean["riskTable"], false);
  // The edit is made on a copy, so the caller's style must not have gained the marker.
  EXPECT_FALSE(style.contains("__clean"));

  // The same two keys under ivis give the opposite result from ephys. stats is a boolean here and
  // so becomes false instead of "none".
  const json ivis = cleanStyle({{"scaleBar", true}, {"showCurve", true}, {"stats", true}}, "ivis");
  EXPECT_EQ(ivis["scaleBar"], false);
  EXPECT_EQ(ivis["showCurve"], false);
  EXPECT_EQ(ivis["stats"], false);
}

TEST(CleanRender, RecognisesStatisticsAnnotations) {
  struct Case {
    const char* text;
    bool annotation;
  };
  // Matches are mixed with near misses that guard the pattern edges: "ANOVAS" fails the word
  // boundary, "top = 3" has a letter before the p, and "C-index 0.7" lacks a sign after the name.
  const Case cases[] = {
      {"***", true},          {"ns", true},                 {"NS (vs control)", true},   {"n.s.", false},
      {"One-way ANOVA", true}, {"Mann-Whitney U", true},    {"ANOVAS", false},           {"P = 0.012", true},
      {"(p<.05)", true},      {"FDR = 0.1", true},          {"q=0.2", true},             {"top = 3", false},
      {"IC50 = 3.2 µM", true}, {"HR: 1.4", true},           {"AUC", true},               {"R² = 0.98", true},
      {"C-index 0.7", false}, {"BIC50 = 2", false},         {"阈值 0.5", true},          {"校正后 P < 0.05", true},
      {"Cutoff 2", true},     {"Cut-off", true},            {"Control", false},          {"Log-rank p = 0.03", true},
      {"p-value", false},     {"组间比较，P<0.01", true},
  };
  // The text is added to the failure message, since the loop would otherwise not show which case
  // broke.
  for (const Case& c : cases) EXPECT_EQ(isStatisticsAnnotation(c.text), c.annotation) << c.text;
}

TextPrimitive text(std::string value, double x, double y) {
  TextPrimitive t;
  t.x = x;
  t.y = y;
  t.text = std::move(value);
  return t;
}

// Texts come back in item order, so comparing the list also checks that stripping does not reorder
// the items.
std::vector<std::string> texts(const VectorPanel& panel) {
  std::vector<std::string> out;
  for (const Primitive& item : panel.items) {
    if (const auto* t = std::get_if<TextPrimitive>(&item)) out.push_back(t->text);
  }
  return out;
}

// A chart with its data box at (30, 20), 150 x 100.
VectorPanel annotatedChart() {
  VectorPanel panel;
  panel.id = "chart";
  panel.title = "Chart";
  panel.width = 200;
  panel.height = 150;
  // From this box follow the limits used below: texts above y 17.5 go, bracket points may reach y
  // 21, and statistics are removed for x 26 to 184 and y up to 118.
  panel.plot = {30, 20, 150, 100};
  panel.items = {
      text("Figure title", 100, 10),                                   // above the plot: removed
      LinePrimitive{40, 12, 90, 12, "#000", 1, {}},                    // bracket bar: removed
      LinePrimitive{40, 12, 44, 12, "#000", 1, {}},                    // 4 px: kept
      PathPrimitive{{{40, 21}, {40, 15}, {90, 15}, {90, 21}}, false, {}, "#000", 1},  // bracket: removed
      PathPrimitive{{{30, 120}, {60, 80}, {90, 90}}, false, {}, "#00f", 1},          // data: kept
      text("**", 65, 30),                                              // in the plot: removed
      text("P = 0.01", 100, 60),                                       // in the plot: removed
      text("ns", 195, 60),                                             // right of the plot: kept
      text("P < 0.05", 100, 130),                                      // below the plot: kept
      text("  ", 100, 100),                                            // empty: removed
      text("Control", 60, 135),                                        // axis label: kept
  };
  return panel;
}

TEST(CleanRender, StripsTextsAndBracketsAboveThePlotAndStatisticsInIt) {
  const VectorPanel stripped = stripAnnotations(annotatedChart());
  EXPECT_EQ(texts(stripped), (std::vector<std::string>{"ns", "P < 0.05", "Control"}));
  // Five of the eleven items remain: the short line, the data path and the three texts.
  ASSERT_EQ(stripped.items.size(), 5u);
  // The end at x 44 identifies the short line, and the three points below identify the data path,
  // so the right item of each kind was kept.
  EXPECT_EQ(std::get<LinePrimitive>(stripped.items[0]).x2, 44);
  EXPECT_EQ(std::get<PathPrimitive>(stripped.items[1]).points.size(), 3u);

  // A plot that starts at the panel top keeps what is above it; statistics go everywhere
  // when there is no usable plot box.
  VectorPanel flush = annotatedChart();
  // A top of 5 is under the 6.5 that the position-based pass asks for, so the title at y 10
  // survives as the first text.
  flush.plot = {30, 5, 150, 100};
  EXPECT_EQ(texts(stripAnnotations(flush)).front(), "Figure title");
  // Without a box the location test is skipped: "ns" and "P < 0.05", kept in the first case, now
  // go as well, while the title stays.
  flush.plot = {};
  EXPECT_EQ(texts(stripAnnotations(flush)), (std::vector<std::string>{"Figure title", "Control"}));
}

// Carries a title, side texts and a tick so that the tests can see which of them each route
// removes. The pixel buffer holds three values per pixel, so its size is w * h * 3.
RasterPanel strip(std::string id, int w, int h) {
  RasterPanel p;
  p.id = std::move(id);
  p.title = "Strip";
  p.width = w;
  p.height = h;
  p.rgb.assign(static_cast<std::size_t>(w * h * 3), 0.25f);
  p.frameless = true;
  p.side = RasterSide{"GAPDH", "37 kDa", {{3, "40"}}};
  return p;
}

// The stack is filled in every part that should vanish, so an accidental copy of the whole layout
// would fail the checks at the end.
TEST(CleanRender, BlotKeepsStripsAndLaneSpacingOnly) {
  RenderResult blot;
  blot.panels = {strip("a", 8, 6), strip("b", 8, 4)};
  StackLayout stack;
  stack.title = "WB";
  stack.columnCenters = {2, 6};
  stack.columnLabels = {"Ctrl", "Drug"};
  stack.brackets = {{0, 1, "24 h"}};
  stack.matrix = {{"Drug", {"-", "+"}}};
  blot.layout = stack;
  blot.notes = {"n"};
  const RenderResult clean = reduceToClean(blot, "wb");
  ASSERT_EQ(clean.panels.size(), 2u);
  const auto& first = std::get<RasterPanel>(clean.panels[0]);
  EXPECT_FALSE(first.title.has_value());
  EXPECT_FALSE(first.side.has_value());
  EXPECT_TRUE(first.frameless);
  // reduceToClean received a copy of blot, so the source pixels are still there to compare with.
  EXPECT_EQ(first.rgb, std::get<RasterPanel>(blot.panels[0]).rgb);
  const auto& layout = std::get<StackLayout>(*clean.layout);
  EXPECT_EQ(layout.columnCenters, (std::vector<double>{2, 6}));
  EXPECT_FALSE(layout.title.has_value());
  EXPECT_TRUE(layout.columnLabels.empty());
  EXPECT_TRUE(layout.brackets.empty());
  EXPECT_TRUE(layout.matrix.empty());
}

TEST(CleanRender, StainedImagesGoIntoAGridOfAtMostFour) {
  RenderResult stain;
  for (int i = 0; i < 5; ++i) stain.panels.push_back(strip("f" + std::to_string(i), 2, 2));
  // The vector chart is the sixth panel and is dropped, because this route keeps only raster
  // panels.
  stain.panels.push_back(annotatedChart());
  const RenderResult clean = reduceToClean(stain, "histology");
  EXPECT_EQ(clean.panels.size(), 5u);
  // No layout is set yet, so the default applies: min(4, 5 images) = 4.
  EXPECT_EQ(std::get<GridLayout>(*clean.layout).columns, 4);
  stain.layout = GridLayout{2};
  EXPECT_EQ(std::get<GridLayout>(*reduceToClean(stain, "histology").layout).columns, 2);
}

// The offset of 7 and 9 is not zero so that the move to the origin shows, and smooth is off so
// that a lost flag shows.
ImagePrimitive image(double w, double h, int sw, int sh) {
  ImagePrimitive img;
  img.x = 7;
  img.y = 9;
  img.w = w;
  img.h = h;
  img.width = sw;
  img.height = sh;
  img.rgb.assign(static_cast<std::size_t>(sw * sh * 3), 0.5f);
  img.smooth = false;
  return img;
}

TEST(CleanRender, PicturesAreCutOutOfVectorPanels) {
  VectorPanel a = annotatedChart();
  a.id = "a";
  a.items.push_back(image(100.4, 22.5, 50, 40));  // becomes a panel of 100 x 24 (rounded, at least 24)
  a.items.push_back(image(20, 80, 50, 40));       // 20 px wide on the panel: skipped
  a.items.push_back(image(80, 80, 19, 40));       // source too small: skipped
  RenderResult result;
  // The raster panel comes first and takes number 0, which leaves number 1 for the image cut out
  // of "a". The skipped images use up no number.
  result.panels = {strip("r", 3, 3), a};
  result.hits = {HitGroup{}};
  const RenderResult clean = reduceToClean(result, "tem");
  ASSERT_EQ(clean.panels.size(), 2u);
  EXPECT_EQ(std::get<RasterPanel>(clean.panels[0]).id, "r-clean-0");
  const auto& picture = std::get<VectorPanel>(clean.panels[1]);
  EXPECT_EQ(picture.id, "a-clean-1");
  EXPECT_EQ(picture.title, "");
  EXPECT_EQ(picture.width, 100);
  EXPECT_EQ(picture.height, 24);
  ASSERT_EQ(picture.items.size(), 1u);
  const auto& placed = std::get<ImagePrimitive>(picture.items[0]);
  EXPECT_EQ(placed.x, 0);
  EXPECT_EQ(placed.y, 0);
  // The drawn width stays 100.4 although the panel was rounded to 100.
  EXPECT_EQ(placed.w, 100.4);
  EXPECT_FALSE(placed.smooth);
  EXPECT_EQ(std::get<GridLayout>(*clean.layout).columns, 2);  // min(3, 2 panels)
  EXPECT_TRUE(clean.hits.empty());
}

TEST(CleanRender, OtherModulesAreStrippedAndKeepLayoutAndNotes) {
  RenderResult result;
  result.panels = {annotatedChart(), strip("r", 2, 2)};
  result.layout = GridLayout{1};
  result.notes = {"note"};
  result.hits = {HitGroup{}};
  // "stats" is in no module list and is stripped directly. "tem" is in the picture list, so it
  // reaches stripping only when it has nothing to cut out.
  for (const char* module : {"stats", "tem"}) {  // tem without pictures falls back too
    RenderResult only = result;
    // The raster strip would itself count as a picture and prevent the fallback, so only the chart
    // is left for this case.
    if (std::string_view(module) == "tem") only.panels.pop_back();
    const RenderResult clean = reduceToClean(only, module);
    const auto& chart = std::get<VectorPanel>(clean.panels[0]);
    EXPECT_EQ(chart.title, "") << module;
    EXPECT_EQ(texts(chart), (std::vector<std::string>{"ns", "P < 0.05", "Control"})) << module;
    EXPECT_EQ(clean.notes, result.notes);
    EXPECT_TRUE(clean.hits.empty());
    // The single column comes from the source layout, which stripping leaves alone.
    EXPECT_EQ(std::get<GridLayout>(*clean.layout).columns, 1);
  }
  const RenderResult reduced = reduceToClean(result, "stats");
  const auto& raster = std::get<RasterPanel>(reduced.panels[1]);
  EXPECT_FALSE(raster.title.has_value());
  // The side itself must still exist, as it holds the ticks; only its two texts are reset.
  EXPECT_FALSE(raster.side->left.has_value());
  EXPECT_FALSE(raster.side->right.has_value());
}

TEST(CleanRender, RendersWithTheCleanStyleAndRelabelsWithoutAddedLabels) {
  json seen;
  const StyledRender render = [&](const json& style) {
    // Kept outside the lambda so that the style handed to the module can be examined after the
    // call.
    seen = style;
    RenderResult result;
    VectorPanel panel = annotatedChart();
    // At y 140 this text lies below the plot and is no statistic, so only the hidden setting can
    // remove it.
    panel.items.push_back(text("WT", 60, 140));
    result.panels = {panel};
    return result;
  };
  TextSettings settings;
  settings.lang = Language::En;
  settings.relabel.add("Control", "Vehicle");
  settings.hidden = {"WT"};
  AddedLabel label;
  label.text = "Added";
  // With a single panel any panel index is clamped to it, so a label that slipped through would
  // appear at the end of the text list below.
  settings.added = {label};
  const RenderResult clean = cleanRender("stats", render, {{"showP", true}}, settings);
  EXPECT_EQ(seen["__clean"], true);
  EXPECT_EQ(seen["showP"], false);
  EXPECT_EQ(texts(std::get<VectorPanel>(clean.panels[0])), (std::vector<std::string>{"ns", "P < 0.05", "Vehicle"}));
}

}  // namespace
}  // namespace tsy
