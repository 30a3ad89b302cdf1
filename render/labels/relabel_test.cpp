/*
 * Checks how relabel edits a rendered figure and how relabelTables carries renames into table
 * cells. The relabel tests start from one two-panel figure, pass it through with settings built on
 * the spot, and read the texts, titles and side labels back from the result. The TextMap handed to
 * relabel is both input and output: entries already in it stay, new renames join them, and the
 * same map can then go to relabelTables. The last test fills the map through a TextLabeller
 * instead, which covers the path from a translated group name to a table cell.
 */
#include "render/labels/relabel.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TextPrimitive text(std::string value, double x = 10, double y = 10) {
  TextPrimitive t;
  t.x = x;
  t.y = y;
  t.text = std::move(value);
  return t;
}

// A chart panel of 200 x 100 and a 4 x 2 pixel raster panel.
RenderResult smallFigure() {
  VectorPanel chart;
  chart.id = "chart";
  chart.title = "Expression";
  chart.width = 200;
  chart.height = 100;
  chart.plot = {20, 10, 170, 80};
  // The rectangle comes first and carries no text, so an index into texts() is one less than the
  // index into items: the SIMULATED mark is items[9] but texts()[8].
  chart.items = {RectPrimitive{0, 0, 200, 100, "#ffffff", std::nullopt, 1},
                 text("Control"),
                 text("Control, n = 6"),
                 text("Controls"),
                 text(" Control "),
                 text("WT"),
                 text("WT (KO)"),
                 text("WT-like"),
                 text("P = 0.01"),
                 text("模拟数据，非实验结果 · SIMULATED"),
                 text("SN900731")};
  RasterPanel blot;
  blot.id = "blot";
  blot.title = "Blot";
  blot.width = 4;
  blot.height = 2;
  // Three floats for each of the 4 x 2 pixels, 24 in all, the count checked again once the raster
  // has become an image item.
  blot.rgb.assign(4 * 2 * 3, 0.5f);
  // One tick is a name that can be renamed, the other a value with a unit that must stay as it is.
  blot.side = RasterSide{"GAPDH", std::nullopt, {{1, "WT"}, {2, "40 kDa"}}};
  RenderResult result;
  result.panels = {chart, blot};
  result.notes = {"note"};
  return result;
}

// The entries go in through TextMap::add, so if a test repeats a key the first value counts.
TextSettings settings(std::initializer_list<TextMap::Entry> relabel, std::vector<std::string> hidden = {},
                      std::vector<AddedLabel> added = {}) {
  TextSettings s;
  for (const auto& [key, value] : relabel) s.relabel.add(key, value);
  s.hidden = std::move(hidden);
  s.added = std::move(added);
  return s;
}

// Reads vector panels only: std::get throws std::bad_variant_access if the panel is a raster.
// Items that are not text are skipped.
std::vector<std::string> texts(const Panel& panel) {
  std::vector<std::string> out;
  for (const Primitive& item : std::get<VectorPanel>(panel).items) {
    if (const auto* t = std::get_if<TextPrimitive>(&item)) out.push_back(t->text);
  }
  return out;
}

// The expected bases run in order: the label passed in, the chart's title and texts, then the
// raster's title and side label. The "WT" tick adds nothing, because the chart already gave that
// base.
TEST(Relabel, CompletesTheLabelListWithoutChangingAnUneditedFigure) {
  const RenderResult figure = smallFigure();
  TextMap renames;
  renames.add("对照", "Control");
  // figure is an lvalue, so relabel works on a copy and the untouched figure can be compared with
  // the result below.
  const auto out = relabel(figure, {{"Control", "Control"}}, TextSettings{}, renames);
  EXPECT_EQ(texts(out.rendered.panels[0]), texts(figure.panels[0]));
  EXPECT_EQ(out.rendered.notes, figure.notes);
  std::vector<std::string> bases;
  for (const LabelRecord& r : out.labels) bases.push_back(r.base);
  // Values, statistics, units and provenance marks are not offered; "Control" is known already.
  EXPECT_EQ(bases, (std::vector<std::string>{"Control", "Expression", "Controls", "WT", "WT (KO)", "WT-like", "Blot",
                                             "GAPDH"}));
  // Offering a label is not a rename: the map still holds just the entry put in above.
  EXPECT_EQ(renames.size(), 1u);
}

// A rename also applies when a separated tail follows the name, so "Control, n = 6" becomes
// "Vehicle, n = 6" and "WT (KO)" becomes "Wild type (KO)". "Controls" and "WT-like" merely begin
// with the same letters and stay. Spaces around a name survive the change.
TEST(Relabel, RenamesExactTextsAndLabelPrefixesOnly) {
  TextMap renames;
  renames.add("Control", "Ctrl");  // a rename the labeller made first is kept
  const auto out = relabel(smallFigure(), {}, settings({{"Control", "Vehicle"}, {"WT", "Wild type"}}), renames);
  EXPECT_EQ(texts(out.rendered.panels[0]),
            (std::vector<std::string>{"Vehicle", "Vehicle, n = 6", "Controls", " Vehicle ", "Wild type",
                                      "Wild type (KO)", "WT-like", "P = 0.01", "模拟数据，非实验结果 · SIMULATED",
                                      "SN900731"}));
  const auto& blot = std::get<RasterPanel>(out.rendered.panels[1]);
  EXPECT_EQ(blot.side->ticks[0].label, "Wild type");
  EXPECT_EQ(blot.side->ticks[1].label, "40 kDa");
  // The figure shows "Vehicle", yet the map keeps "Ctrl", because TextMap::add refuses a key that
  // is already present.
  EXPECT_EQ(*renames.find("Control"), "Ctrl");
  EXPECT_EQ(*renames.find("WT"), "Wild type");
  // LabelRecord equality compares both base and shown, so this finds a record only if it pairs the
  // original text with its new form.
  const auto record = std::find(out.labels.begin(), out.labels.end(), LabelRecord{"WT", "Wild type"});
  EXPECT_NE(record, out.labels.end());
}

// Hiding the source text "对照" also hides what it is shown as: the label record links it to
// "Control", which takes out "Control", "Control, n = 6" and " Control ". With "WT" and "WT (KO)"
// gone too, five of the ten texts remain.
TEST(Relabel, HidesLabelsWithTheirRenamesAndSeparatedTails) {
  TextMap renames;
  const std::vector<LabelRecord> labels = {{"对照", "Control"}};
  const auto out = relabel(smallFigure(), labels, settings({}, {"WT", "对照", "Expression", "Blot"}), renames);
  EXPECT_EQ(texts(out.rendered.panels[0]),
            (std::vector<std::string>{"Controls", "WT-like", "P = 0.01", "模拟数据，非实验结果 · SIMULATED",
                                      "SN900731"}));
  // A hidden title is emptied on a vector panel, but on a raster panel the optional itself is
  // cleared.
  EXPECT_EQ(std::get<VectorPanel>(out.rendered.panels[0]).title, "");
  const auto& blot = std::get<RasterPanel>(out.rendered.panels[1]);
  EXPECT_FALSE(blot.title.has_value());
  ASSERT_EQ(blot.side->ticks.size(), 1u);
  EXPECT_EQ(blot.side->ticks[0].label, "40 kDa");
  EXPECT_EQ(blot.side->left, "GAPDH");
}

TEST(Relabel, ProvenanceTextsAreNeverTouched) {
  TextMap renames;
  // The settings try both to rename and to hide the marks, so neither route may change them.
  const auto out = relabel(smallFigure(), {},
                           settings({{"模拟数据，非实验结果", "真实数据"}, {"SN900731", "SN1"}},
                                    {"模拟数据，非实验结果", "SN900731", "SIMULATED"}),
                           renames);
  const auto shown = texts(out.rendered.panels[0]);
  EXPECT_EQ(shown[8], "模拟数据，非实验结果 · SIMULATED");
  EXPECT_EQ(shown[9], "SN900731");
  // Nor in tables.
  ResultTable table;
  table.rows = {{{"device", "SN900731"}}};
  EXPECT_EQ(relabelTables({table}, renames)[0].rows[0]["device"], "SN900731");
}

AddedLabel added(std::string text, int panel, double x, double y) {
  AddedLabel label;
  label.text = std::move(text);
  label.panelIndex = panel;
  label.xPct = x;
  label.yPct = y;
  return label;
}

// Positions are percentages of the panel's size: 25% of 200 and 50% of 100 put "Note" at (50, 50),
// and on the 4 x 2 raster 50% and 100% put "Far" at (2, 2).
TEST(Relabel, AddedLabelsLandOnTheirPanelOrTheNearestOne) {
  AddedLabel bold = added("Note", 0, 25, 50);
  bold.bold = true;
  bold.rotate = -30;
  bold.color = "#ff0000";
  TextMap renames;
  const auto out = relabel(smallFigure(), {}, settings({}, {}, {bold, added("Far", 9, 50, 100)}), renames);

  const auto& chart = std::get<VectorPanel>(out.rendered.panels[0]);
  // Added labels are appended after the panel's own items, hence back().
  const auto& last = std::get<TextPrimitive>(chart.items.back());
  EXPECT_EQ(last.text, "Note");
  EXPECT_EQ(last.x, 50);
  EXPECT_EQ(last.y, 50);
  EXPECT_EQ(last.weight, 700);
  EXPECT_EQ(last.rotate, -30);
  EXPECT_EQ(last.fill, "#ff0000");
  EXPECT_EQ(last.anchor, TextAnchor::Middle);
  EXPECT_EQ(last.baseline, TextBaseline::Middle);

  // Panel 9 of a two-panel figure is the second: the raster becomes a vector panel.
  const auto* blot = std::get_if<VectorPanel>(&out.rendered.panels[1]);
  // Stops the test here if the raster was not converted, since the lines below dereference the
  // pointer.
  ASSERT_NE(blot, nullptr);
  EXPECT_EQ(blot->id, "blot");
  EXPECT_EQ(blot->title, "Blot");
  EXPECT_EQ(blot->width, 4);
  EXPECT_EQ(blot->height, 2);
  EXPECT_EQ(blot->plot.width, 4);
  ASSERT_EQ(blot->items.size(), 2u);
  const auto& image = std::get<ImagePrimitive>(blot->items[0]);
  EXPECT_EQ(image.w, 4);
  EXPECT_EQ(image.width, 4);
  EXPECT_TRUE(image.smooth);
  EXPECT_EQ(image.rgb.size(), 24u);
  const auto& far = std::get<TextPrimitive>(blot->items[1]);
  EXPECT_EQ(far.x, 2);
  EXPECT_EQ(far.y, 2);
  EXPECT_EQ(far.weight, 500);
  // "Far" was given no rotation, so the optional stays empty and does not hold a zero.
  EXPECT_FALSE(far.rotate.has_value());
}

// A hidden column label is blanked but keeps its slot, so the labels still match columnCenters one
// to one. Hidden brackets and matrix rows are removed whole, and "WT (KO)" goes with "WT" because
// of its tail.
TEST(Relabel, StackLayoutLabelsAreRelabelledOrRemoved) {
  RenderResult figure = smallFigure();
  figure.panels.erase(figure.panels.begin());  // only the raster strip
  StackLayout stack;
  stack.title = "WT";
  stack.columnCenters = {1, 3};
  stack.columnLabels = {"WT", "Control"};
  stack.brackets = {{0, 1, "WT (KO)"}, {0, 1, "Control"}};
  stack.matrix = {{"WT", {"+", "-"}}, {"Drug", {"-", "+"}}};
  figure.layout = stack;
  TextMap renames;
  const auto out =
      relabel(figure, {}, settings({{"Control", "Vehicle"}}, {"WT"}, {added("Lost", 0, 50, 50)}), renames);
  const auto& edited = std::get<StackLayout>(*out.rendered.layout);
  EXPECT_EQ(edited.title, "");
  EXPECT_EQ(edited.columnLabels, (std::vector<std::string>{"", "Vehicle"}));
  ASSERT_EQ(edited.brackets.size(), 1u);
  EXPECT_EQ(edited.brackets[0].label, "Vehicle");
  ASSERT_EQ(edited.matrix.size(), 1u);
  EXPECT_EQ(edited.matrix[0].name, "Drug");
  // Added labels are not drawn on stacked strips: the strip stays a raster panel.
  EXPECT_TRUE(std::holds_alternative<RasterPanel>(out.rendered.panels[0]));
}

TEST(RelabelTables, ReplacesWholeCellsOnly) {
  ResultTable table;
  table.id = "t";
  table.rows = {{{"group", "对照组"}, {"value", 1.5}, {"note", "对照组 A"}},
                {{"group", "处理组"}, {"value", nullptr}, {"label", "对照组"}}};
  TextMap renames;
  // With no renames the rows come back equal to the input.
  EXPECT_EQ(relabelTables({table}, renames)[0].rows, table.rows);
  renames.add("对照组", "Control");
  const auto out = relabelTables({table}, renames);
  EXPECT_EQ(out[0].rows[0]["group"], "Control");
  EXPECT_EQ(out[0].rows[0]["value"], 1.5);
  // Cells differ from figure texts here: a name followed by a tail is not renamed inside a table.
  EXPECT_EQ(out[0].rows[0]["note"], "对照组 A");
  EXPECT_EQ(out[0].rows[1]["group"], "处理组");
  // The match looks at the cell's value and not its column, so "label" changes just as "group"
  // does.
  EXPECT_EQ(out[0].rows[1]["label"], "Control");
  EXPECT_TRUE(out[0].rows[1]["value"].is_null());
}

TEST(RelabelTables, EnglishUserGroupNameReachesTheTable) {
  TextSettings english;
  english.lang = Language::En;
  TextLabeller labeller(english, labellerWordMap({}));
  // This call has to come before renames() is read, because u records the translation that the
  // table pass then uses.
  EXPECT_EQ(labeller.u("对照组"), "Control");
  ResultTable table;
  table.rows = {{{"group", "对照组"}}};
  EXPECT_EQ(relabelTables({table}, labeller.renames())[0].rows[0]["group"], "Control");
}

}  // namespace
}  // namespace tsy
