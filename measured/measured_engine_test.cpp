/*
 * Runs MeasuredEngine from bytes to answer on small in-memory tables: loading, rendering, check
 * codes, unit conflicts, tile footers, legends and the export bundle. Most tests go through load,
 * which returns an engine together with the hash of its one file, and then add steps or style to
 * the bare spec. Expected failures are compared by their exact text through failureOf. The bundle
 * is also read back with the PNG reader and the verifier, so writer and checker are held to the
 * same format.
 */
#include "measured/measured_engine.h"

#include <gtest/gtest.h>

#include "engine/base/failure.h"
#include "measured/measured_export_parts.h"
#include "render/codec/png_codec.h"
#include "verify/verify_files.h"

namespace tsy {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Takes the literal's UTF-8 bytes as they are, without a terminating zero, just as a file would
// hold them.
Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Two groups of five, one column each; the treated group is clearly higher.
constexpr std::string_view kWide =
    "对照,处理\n5.1,6.8\n4.8,7.2\n5.3,6.9\n5.0,7.5\n4.9,7.1\n";

// A long table with sample ids and two units, for units and ids.
constexpr std::string_view kLongUnits =
    "组,样本,浓度,单位\nA,a1,120,ng/mL\nA,a2,135,ng/mL\nA,a3,0.11,µg/mL\nB,b1,210,ng/mL\nB,b2,0.25,µg/mL\nB,b3,190,ng/mL\n";

// The engine travels with the hash because the file lives inside it: a spec means nothing to
// another engine. spec() returns a fresh object each time, so a test can change its copy freely.
struct Loaded {
  MeasuredEngine engine;
  std::string sha;
  json spec() const { return {{"source", sha}}; }
};

Loaded load(std::string_view name, std::string_view text) {
  Loaded l;
  const Bytes bytes = bytesOf(text);
  l.sha = l.engine.load(name, bytes, {}).at("sha256").get<std::string>();
  return l;
}

// Only Failure is caught; any other exception escapes and fails the test. The "no failure" text
// makes a call that wrongly succeeds show up as a readable mismatch.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return f.what();
  }
  return "no failure";
}

TEST(MeasuredEngine, LoadDescribesTheFileAndRefusesItsOwnExports) {
  MeasuredEngine engine;
  const Bytes bytes = bytesOf(kWide);
  const json plain = engine.load("tumour.csv", bytes, {});
  EXPECT_EQ(plain.at("name"), "tumour.csv");
  EXPECT_EQ(plain.at("kind"), "csv");
  EXPECT_EQ(plain.at("size"), bytes.size());
  EXPECT_EQ(plain.at("sheets"), json::array({"数据"}));
  EXPECT_FALSE(plain.contains("refused"));

  // Only the name differs from the first load, so the refusal here comes from the name and the
  // hash stays the same.
  const json refused = engine.load("SIM_stats.csv", bytes, {});
  ASSERT_TRUE(refused.contains("refused"));
  // The same bytes under a simulated name replace the entry: analyses now fail, the blueprint works.
  const json spec = {{"source", refused.at("sha256")}};
  EXPECT_EQ(failureOf([&] { engine.render(spec, 1); }), refused.at("refused").get<std::string>());
  EXPECT_EQ(failureOf([&] { engine.robustness(spec); }), refused.at("refused").get<std::string>());
  const json seeds = json::array({"ST-2026-0101", "ST-2026-0102"});
  EXPECT_EQ(engine.blueprint(spec, seeds).at("spec").at("moduleId"), "stats");

  // The hash has the right length but was never loaded, which separates "not held" from a
  // malformed spec.
  EXPECT_EQ(failureOf([&] { engine.render({{"source", std::string(64, 'a')}}, 1); }), "原件不在内存里，请重新导入");
}

TEST(MeasuredEngine, RenderAnswersTheWholeAnalysis) {
  const Loaded l = load("tumour.csv", kWide);
  const EngineOutput out = l.engine.render(l.spec(), 1);
  const json& r = out.result;
  ASSERT_EQ(out.buffers.size(), 1u);
  // Four bytes per pixel, with no padding between rows.
  EXPECT_EQ(out.buffers[0].size(), static_cast<std::size_t>(r.at("width").get<int>() * r.at("height").get<int>() * 4));
  EXPECT_EQ(r.at("layout"), "wide");
  EXPECT_EQ(r.at("groups"), json::array({"对照", "处理"}));
  EXPECT_EQ(r.at("type"), "positive");
  EXPECT_TRUE(r.at("ready").get<bool>());
  EXPECT_EQ(r.at("rows").size(), 10u);
  EXPECT_EQ(r.at("rows")[0].at("ref"), "A2");
  EXPECT_EQ(r.at("rows")[0].at("status"), "kept");
  EXPECT_TRUE(r.at("derivable").is_null());
  EXPECT_EQ(r.at("columns")[1].at("letters"), "B");
  EXPECT_EQ(r.at("columns")[1].at("header"), "处理");
  EXPECT_EQ(r.at("spec").at("mapping").at("layout"), "auto");  // as asked; "layout" is the resolved one
  std::vector<std::string> ids;
  for (const json& t : r.at("tables")) ids.push_back(t.at("id").get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"data", "summary", "tests", "record", "issues"}));
  // The data table travels as its columns; its rows are the answer's rows.
  EXPECT_EQ(r.at("tables")[0].at("rows").size(), 0u);
  // Rows are stripped from the data table alone, and its six column definitions must survive that.
  EXPECT_EQ(r.at("tables")[0].at("columns").size(), 6u);
  // The last table is "issues", as the id list above fixes. It is empty because this input raises
  // none, not because its rows were removed.
  EXPECT_EQ(r.at("tables").back().at("rows").size(), 0u);
  const std::string code = r.at("checkCode").get<std::string>();
  // Four characters, a dash, four characters.
  EXPECT_EQ(code.size(), 9u);
  EXPECT_EQ(code[4], '-');
}

TEST(MeasuredEngine, CheckCodeFollowsWhatChangesTheResultOnly) {
  const Loaded l = load("tumour.csv", kWide);
  // Every call patches a fresh spec, so the cases don't add up. merge_patch merges objects key by
  // key but replaces arrays whole, which is why steps and log are given as complete lists.
  const auto code = [&](const json& patch) {
    json spec = l.spec();
    spec.merge_patch(patch);
    return l.engine.render(spec, 1).result.at("checkCode").get<std::string>();
  };
  const std::string base = code(json::object());
  struct Case {
    const char* what;
    json patch;
    bool changes;
  };
  // The first four entries alter the numbers or the test and must change the code. The last three
  // touch only looks or the log and must leave it alone, so a redrawn figure still matches its
  // earlier code.
  const Case cases[] = {
      {"a step", {{"steps", json::array({{{"kind", "transform"}, {"fn", "log10"}}})}}, true},
      {"the control group", {{"design", {{"reference", "处理"}}}}, true},
      {"the test", {{"style", {{"test", "mannwhitney"}}}}, true},
      {"the automatic strategy", {{"style", {{"testStrategy", "nonparametric"}}}}, true},
      {"the chart kind", {{"style", {{"chart", "dots"}}}}, false},
      {"the palette", {{"style", {{"palette", "grey"}}}}, false},
      {"the log", {{"log", json::array({{{"at", "2026-12-18T06:00:00Z"}, {"text", "导入"}}})}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(code(c.patch) != base, c.changes) << c.what;
}

TEST(MeasuredEngine, SeveralUnitsBlockTestsAndExportUntilConverted) {
  const Loaded l = load("conc.csv", kLongUnits);
  // Render still answers with units mixed and only reports ready as false, so the page can show
  // the problem. Export and robustness throw instead.
  const json blocked = l.engine.render(l.spec(), 1).result;
  EXPECT_FALSE(blocked.at("ready").get<bool>());
  EXPECT_EQ(blocked.at("units").size(), 2u);
  EXPECT_EQ(failureOf([&] { l.engine.exportAnalysis(l.spec(), {}); }),
            "进入分析的值包含多种未换算单位（ng/mL、µg/mL），不能合并导出统计结果；请先添加「单位换算」或排除冲突单元格");

  // The note about units is expected last in the list, and robustness must fail with exactly that
  // text.
  const std::string note = blocked.at("notes").back().get<std::string>();
  EXPECT_TRUE(note.starts_with("进入分析的值里还有 2 种单位")) << note;
  EXPECT_EQ(failureOf([&] { l.engine.robustness(l.spec()); }), note);

  json spec = l.spec();
  // Only cells in the from unit are scaled: 0.11 µg/mL becomes 110 ng/mL and 0.25 becomes 250,
  // while 120 ng/mL stays. One unit is then left and the analysis is ready.
  spec["steps"] = json::array({{{"kind", "convert"}, {"factor", 1000}, {"from", "µg/mL"}, {"to", "ng/mL"}}});
  const json converted = l.engine.render(spec, 1).result;
  EXPECT_TRUE(converted.at("ready").get<bool>());
  EXPECT_EQ(converted.at("units"), json::array({"ng/mL"}));
  EXPECT_TRUE(converted.at("hasIds").get<bool>());
}

// Converted values are said to be converted in the footer, never "unprocessed".
TEST(MeasuredEngine, FooterStatesAConversion) {
  // Each of the four samples has one IL6 and one GAPDH row, the pairing that the qpcr conversion
  // works on.
  const Loaded l = load("cq.csv",
                        "Sample,Group,Target,Cq\nC1,Ctrl,IL6,25\nC1,Ctrl,GAPDH,18\nC2,Ctrl,IL6,26\nC2,Ctrl,GAPDH,18\n"
                        "T1,LPS,IL6,24\nT1,LPS,GAPDH,18\nT2,LPS,IL6,23.5\nT2,LPS,GAPDH,18\n");
  json spec = l.spec();
  spec["derive"] = {{"kind", "qpcr"}};
  EXPECT_EQ(l.engine.tile(spec, 1, Language::Zh).input.record->detail, "经过换算，未做其他处理");
  spec["steps"] = json::array({{{"kind", "transform"}, {"fn", "log10"}}});
  EXPECT_EQ(l.engine.tile(spec, 1, Language::En).input.record->detail, "Converted; processing steps: 1");
  // Without derive and without steps the footer has no detail at all, which differs from an empty
  // text.
  EXPECT_EQ(l.engine.tile(l.spec(), 1, Language::Zh).input.record->detail, std::nullopt);
}

TEST(MeasuredEngine, ExportWritesAMeasuredBundleThatVerifies) {
  const Loaded l = load("tumour volume.csv", kWide);
  MeasuredExportOptions options;
  options.scale = 1;
  options.dpi = 150;
  const MeasuredExport e = l.engine.exportAnalysis(l.spec(), options);
  // The extension is dropped, the space becomes an underscore, and the check code is appended.
  const std::string base = "tumour_volume_" + e.checkCode;
  EXPECT_EQ(e.baseName, base);
  std::vector<std::string> names;
  for (const OutputFile& f : e.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{base + ".png", base + ".xlsx", base + "_图注草稿.txt", base + ".svg",
                                             base + ".manifest.json"}));
  EXPECT_EQ(e.manifest.at("statement"), "实测数据分析");
  EXPECT_EQ(e.manifest.at("dataOrigin"), "measured");
  EXPECT_EQ(e.manifest.at("source").at("sha256"), l.sha);
  EXPECT_EQ(e.manifest.at("checkCode"), e.checkCode);
  // Five files are written but four are listed, since the manifest can't contain an entry for
  // itself.
  EXPECT_EQ(e.manifest.at("files").size(), 4u);

  // Indexes 0 and 2 rely on the order checked above: the PNG first, the legend draft third.
  const PngTextMap text = readPngText(e.files[0].bytes);
  EXPECT_EQ(*findPngText(text, "tsy:data_origin"), "measured");
  EXPECT_EQ(*findPngText(text, "tsy:source_sha256"), l.sha);
  EXPECT_EQ(*findPngText(text, "tsy:check_code"), e.checkCode);
  EXPECT_EQ(*findPngText(text, "Description"), e.legend);
  EXPECT_EQ(std::string(e.files[2].bytes.begin(), e.files[2].bytes.end()), e.legend + "\n");

  std::vector<VerifyInput> inputs;
  for (const OutputFile& f : e.files) inputs.push_back({f.name, f.bytes});
  const VerifyReport report = verifyFiles(inputs, {});
  // The workbook and the legend state no origin of their own; nothing marks them simulated.
  const std::vector<std::string> origins = {"measured", "unknown", "unknown", "measured", "measured"};
  ASSERT_EQ(report.files.size(), origins.size());
  for (std::size_t i = 0; i < origins.size(); ++i) {
    // Origins are compared by position, in bundle order. A "Bad" verdict on any line fails the
    // test, while "unknown" for the workbook and the legend is accepted.
    EXPECT_EQ(report.files[i].origin, origins[i]) << report.files[i].name;
    for (const VerifyLine& line : report.files[i].lines) EXPECT_NE(line.verdict, Verdict::Bad) << line.text;
  }
  ASSERT_FALSE(report.summary.empty());
  EXPECT_EQ(report.summary.front().text, "提供的文件与导出清单一致");
}

// t agrees with R's t.test(var.equal = TRUE) on the same two groups: -13.89758.
TEST(MeasuredEngine, LegendStatesBarsCountsStepsAndTheTest) {
  // By hand: the means are 5.02 and 7.1 and the variances 0.037 and 0.075, so the pooled variance
  // is 0.056. The standard error is sqrt(0.056 × 2 / 5) = 0.1497 and t = -2.08 / 0.1497 = -13.898,
  // with 5 + 5 - 2 = 8 degrees of freedom.
  const Loaded l = load("tumour.csv", kWide);
  json spec = l.spec();
  spec["style"] = {{"test", "student"}};
  const std::string legend = l.engine.exportAnalysis(spec, {}).legend;
  EXPECT_EQ(legend,
            "数据为均值 ± 标准差；各组 n = 5（对照）、5（处理）。没有排除任何数据点。"
            "Student t 检验（双侧，等方差）：t(8) = -13.898，P < 0.0001。");
}

// Exclusions and substitutions are told in their own words, other steps by their label; hollow
// diamonds are explained only when substituted values are drawn.
TEST(MeasuredEngine, LegendTellsTheStepsInTheirOrder) {
  // One treated cell is "<0.5", not a number. Substituting comes before the logarithm, and the
  // group still counts n = 5 because the substituted value is included.
  const Loaded l = load("nd.csv", "对照,处理\n5.1,6.8\n4.8,<0.5\n5.3,6.9\n5.0,7.5\n4.9,7.1\n");
  json spec = l.spec();
  spec["steps"] = json::array({{{"kind", "impute"}, {"rule", "half"}}, {{"kind", "transform"}, {"fn", "log10"}}});
  const json rendered = l.engine.render(spec, 1).result;
  // The sentence is taken from the rendered outcome, so the test demands that the legend repeats
  // it, not a particular wording.
  const std::string impute = rendered.at("outcomes")[0].at("text");
  ASSERT_TRUE(rendered.at("outcomes")[0].at("applied").get<bool>()) << impute;
  const std::string steps = "数据为均值 ± 标准差；各组 n = 5（对照）、5（处理）。" + impute +
                            "。数据经过：变换：以 10 为底的对数。没有排除任何数据点。";
  const std::string legend = l.engine.exportAnalysis(spec, {}).legend;
  // Only the beginning is compared; the sentence about the test that follows is left open.
  EXPECT_EQ(legend.substr(0, steps.size() + std::string("空心菱形是未检出后代入的值，不是测得的值。").size()),
            steps + "空心菱形是未检出后代入的值，不是测得的值。");

  // With the points hidden there are no diamonds to explain, so the sentence has to go although
  // the value is still substituted.
  spec["style"] = {{"showPoints", false}};
  EXPECT_EQ(l.engine.exportAnalysis(spec, {}).legend.find("空心菱形"), std::string::npos);
}

TEST(MeasuredBaseName, CleansAndCutsTheSourceName) {
  struct Case {
    std::string name;
    std::string base;
  };
  const Case cases[] = {
      {"tumour volume.csv", "tumour_volume_ABCD-EFGH"},
      {"a  b\t/c:d*?.xlsx", "a_b_c_d__ABCD-EFGH"},
      {".csv", ".csv_ABCD-EFGH"},
      {"", "data_ABCD-EFGH"},
      {"???.csv", "__ABCD-EFGH"},
      // 59 letters and then a character outside the BMP: it would need units 60 and 61.
      {std::string(59, 'x') + "\U0001F600.csv", std::string(59, 'x') + "_ABCD-EFGH"},
  };
  for (const Case& c : cases) EXPECT_EQ(measured::measuredBaseName(c.name, "ABCD-EFGH"), c.base) << c.name;
}

}  // namespace
}  // namespace tsy
