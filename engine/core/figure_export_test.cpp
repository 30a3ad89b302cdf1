/*
 * Runs figure exports on one module with a fixed seed, so that file names, key orders and text
 * entries can be compared literally. The tests read the produced bytes back as PNG, zip, CSV or
 * JSON and hold them against the manifest. Values that depend on generation, such as the check
 * code and hashes, are mostly taken from the result and must agree wherever they reappear. The
 * last test goes through the dispatcher, where file bytes travel as separate buffers matched by
 * index. Files are addressed by position, so adding one to the bundle shifts the indices used
 * here.
 */
#include "engine/core/figure_export.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/dispatcher.h"
#include "engine/export/zip_reader.h"
#include "engine/provenance/sha256.h"
#include "render/codec/png_codec.h"

namespace tsy {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Passed as options.at, because an export without it is stamped with the current time and
// createdAt could not be compared. The value is 2026-01-31T08:15:30.123Z; its non-zero
// milliseconds show that the fraction reaches the manifest.
const auto kAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1769847330123));

// Overrides replace whole top-level keys: update does not merge nested objects, so a nested
// override has to be complete.
json spec(const json& overrides = json::object()) {
  json s = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}};
  s.update(overrides);
  return s;
}

// Takes ordered_json because that type keeps insertion order; a plain json would return the keys
// sorted and hide a change of order.
std::vector<std::string> keysOf(const ordered_json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::string textOf(const OutputFile& file) { return {file.bytes.begin(), file.bytes.end()}; }

TEST(FigureExport, OptionsAreRoundedAndClamped) {
  struct Case {
    json in;
    int scale;
    int dpi;
    bool both;
  };
  // Rounding comes before clamping: scale 7.6 becomes 8, then 5, and 2.5 becomes 3. The default is
  // chosen on the raw value, not the rounded one: dpi 0 gives 300, while dpi 0.3 rounds to 0 and
  // is clamped up to 72. Numeric strings are not parsed, so scale "3" gives the default 1, and
  // only a JSON true turns the extra views on.
  const Case cases[] = {
      {json::object(), 1, 300, false},
      {{{"scale", 7.6}, {"dpi", 50}}, 5, 72, false},
      {{{"scale", 2.5}, {"dpi", 600.4}}, 3, 600, false},
      {{{"scale", 0}, {"dpi", 0}}, 1, 300, false},
      {{{"scale", "3"}, {"dpi", nullptr}}, 1, 300, false},
      {{{"scale", -2}, {"dpi", 1e9}}, 1, 1200, false},
      {{{"scale", 0.4}, {"dpi", 0.3}}, 1, 72, false},
      {{{"includeCleanAndAnnotated", true}}, 1, 300, true},
      {{{"includeCleanAndAnnotated", "yes"}}, 1, 300, false},
      {json::array(), 1, 300, false},
  };
  for (const Case& c : cases) {
    const ExportOptions o = exportOptionsFromJson(c.in);
    EXPECT_EQ(o.scale, c.scale) << c.in.dump();
    EXPECT_EQ(o.dpi, c.dpi) << c.in.dump();
    EXPECT_EQ(o.includeCleanAndAnnotated, c.both) << c.in.dump();
  }
}

TEST(FigureExport, FoundationBundle) {
  SimulationEngine engine;
  ExportOptions options;
  options.at = kAt;
  const FigureExport e = exportFigure(engine, spec({{"purpose", "method"}}), options);
  // The check code is read from the result, so the test does not pin its value; it pins that the
  // file names, PNG text, CSV header and SVG carry the same one.
  const std::string check = e.manifest["checkCode"];
  const std::string base = "SIM_foundation_FD-2026-0001_" + check;
  EXPECT_EQ(e.baseName, base);

  std::vector<std::string> names;
  std::vector<std::string> mimes;
  for (const OutputFile& f : e.files) names.push_back(f.name), mimes.push_back(f.mime);
  // Bundle order: PNG, one CSV per table, workbook, SVG, manifest. The index-based checks below
  // rely on it.
  EXPECT_EQ(names, (std::vector<std::string>{base + ".png", base + "_spots.csv", base + "_field.csv", base + ".xlsx",
                                             base + ".svg", base + ".manifest.json"}));
  EXPECT_EQ(mimes, (std::vector<std::string>{"image/png", "text/csv", "text/csv",
                                             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                             "image/svg+xml", "application/json"}));

  // The manifest: key order, and every file but itself with the size and digest of its bytes.
  const ordered_json& m = e.manifest;
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"format", "statement", "statementEn", "dataOrigin", "deviceSn",
                                                 "purpose", "module", "seedCode", "paramsHash", "styleHash",
                                                 "numericHash", "checkCode", "tag", "files", "app", "createdAt",
                                                 "signature"}));
  EXPECT_EQ(m["purpose"], (ordered_json{{"id", "method"}, {"label", "方法示意"}}));
  EXPECT_EQ(m["module"], (ordered_json{{"id", "foundation"}, {"name", "校准图"}, {"algoVersion", "0.1.0"}}));
  EXPECT_EQ(m["tag"], (ordered_json{{"style", "corner"}, {"corner", "tr"}, {"tone", "dark"}}));
  EXPECT_EQ(m["app"], (ordered_json{{"name", "Tessaly"}, {"version", "0.1.0"}}));
  EXPECT_EQ(m["createdAt"], "2026-01-31T08:15:30.123Z");
  // The manifest cannot contain its own size and digest, so it lists one entry fewer than there
  // are files: 5 for 6 here. ASSERT stops the test before the indexing below could run past the
  // list.
  ASSERT_EQ(m["files"].size(), e.files.size() - 1);
  // The workbook at index 3 counts as a table, like the two CSV files before it.
  const std::vector<std::string> kinds = {"figure", "table", "table", "table", "figure"};
  for (std::size_t i = 0; i + 1 < e.files.size(); ++i) {
    const ordered_json& entry = m["files"][i];
    EXPECT_EQ(entry["name"], e.files[i].name);
    EXPECT_EQ(entry["kind"], kinds[i]);
    EXPECT_EQ(entry["bytes"], e.files[i].bytes.size());
    EXPECT_EQ(entry["sha256"], sha256Hex(e.files[i].bytes));
  }
  // Only the raster entry carries a perceptual hash and dpi; the SVG entry at index 4 has width
  // and height alone.
  EXPECT_EQ(keysOf(m["files"][0]),
            (std::vector<std::string>{"name", "kind", "bytes", "sha256", "perceptualHash", "width", "height", "dpi"}));
  EXPECT_EQ(m["files"][0]["width"], e.width);
  EXPECT_EQ(m["files"][0]["dpi"], 300);
  EXPECT_EQ(keysOf(m["files"][4]), (std::vector<std::string>{"name", "kind", "bytes", "sha256", "width", "height"}));
  EXPECT_EQ(m["files"][4]["height"], e.height);
  // The manifest file must parse back to the manifest held in the struct, so the two cannot drift
  // apart.
  EXPECT_EQ(ordered_json::parse(textOf(e.files.back())), m);

  // The PNG: text entries in order, and 300 dpi as 11811 pixels per metre.
  const PngTextMap text = readPngText(e.files[0].bytes);
  std::vector<std::string> keys;
  for (const auto& [key, value] : text) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Title", "Description", "Software", "tsy:data_origin", "tsy:device_sn",
                                            "tsy:purpose", "tsy:module", "tsy:algo_version", "tsy:seed",
                                            "tsy:params_hash", "tsy:numeric_hash", "tsy:check_code"}));
  EXPECT_EQ(*findPngText(text, "Title"), "校准图 FD-2026-0001");
  EXPECT_EQ(*findPngText(text, "tsy:purpose"), "方法示意");
  EXPECT_EQ(*findPngText(text, "tsy:check_code"), check);
  for (const PngChunk& chunk : readPngChunks(e.files[0].bytes)) {
    if (chunk.type == "pHYs") {
      // pHYs holds two big-endian 32-bit densities and a unit byte, where 1 means per metre. 300 /
      // 0.0254 = 11811.02, rounded to 11811 = 0x2E23, the same on both axes.
      EXPECT_EQ(chunk.data, (std::vector<std::uint8_t>{0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}));
    }
  }

  // The CSV starts with a UTF-8 byte order mark, followed by one comment line with the provenance,
  // ended by CRLF, ahead of the data.
  const std::string csv = textOf(e.files[1]);
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF# data_origin=simulated; 模拟数据，非实验结果 · SIMULATED; purpose=方法示意; "
                              "module=foundation; algo=0.1.0; seed=FD-2026-0001; check=" + check +
                              "; device_sn=SN900731; table=光斑读数\r\n"))
      << csv.substr(0, 300);
  // The filter extracts only the workbook part, which lists the sheets; at() throws if that entry
  // is absent.
  const auto book = readZip(e.files[3].bytes, [](std::string_view name, std::uint64_t) { return name == "xl/workbook.xml"; });
  const std::string workbook(book.at("xl/workbook.xml").begin(), book.at("xl/workbook.xml").end());
  // The dot does not match line breaks in this regex syntax, so the sheet names must stand on one
  // line as well as in this order: data table, statistics, change log, provenance.
  EXPECT_TRUE(std::regex_search(workbook, std::regex("name=\"光斑读数\".*name=\"数值层统计\".*name=\"变更记录\".*name=\"来源说明\"")))
      << workbook;
  const std::string svg = textOf(e.files[4]);
  EXPECT_NE(svg.find("校准图 FD-2026-0001"), std::string::npos);
  EXPECT_NE(svg.find(check), std::string::npos);

  std::vector<std::string> parts;
  for (const ExportPart& p : e.parts) parts.push_back(p.name);
  // Only the step names and their order are compared, since the times vary from run to run.
  EXPECT_EQ(parts, (std::vector<std::string>{"generate", "draw and svg", "png", "hash png", "tables, files, hash svg",
                                             "manifest"}));
  ASSERT_FALSE(e.fingerprints.empty());
  // The image fingerprint comes last and is the PNG's perceptual hash with an "img:" prefix; the
  // first one is a bare 64-digit lowercase hex string.
  EXPECT_EQ(e.fingerprints.back(), "img:" + m["files"][0]["perceptualHash"].get<std::string>());
  EXPECT_TRUE(std::regex_match(e.fingerprints.front(), std::regex("[0-9a-f]{64}")));
}

TEST(FigureExport, CleanAndAnnotatedViewsFollowTheSvg) {
  SimulationEngine engine;
  ExportOptions options;
  options.at = kAt;
  options.includeCleanAndAnnotated = true;
  const FigureExport e = exportFigure(engine, spec({{"viewMode", "clean_annotated"}}), options);
  const std::string& base = e.baseName;
  std::vector<std::string> names;
  for (const OutputFile& f : e.files) names.push_back(f.name);
  ASSERT_EQ(names.size(), 10u);
  // The first four files are the same kinds as in the plain bundle, so the comparison starts at
  // the SVG. Each extra view adds a PNG and an SVG before the manifest: 6 + 4 = 10 files.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.end()),
            (std::vector<std::string>{base + ".svg", base + "_clean.png", base + "_clean.svg", base + "_annotated.png",
                                      base + "_annotated.svg", base + ".manifest.json"}));
  EXPECT_EQ(*findPngText(readPngText(e.files[5].bytes), "Title"), "校准图 Clean FD-2026-0001");
  EXPECT_EQ(*findPngText(readPngText(e.files[7].bytes), "Title"), "校准图 Annotated FD-2026-0001");
  // The main figure is the two-view board, taller than either single view.
  EXPECT_GT(e.height, e.manifest["files"][5]["height"].get<int>());
  // Differing digests show that the view mode really reaches the drawing and that one image is not
  // written twice under two names.
  EXPECT_NE(e.manifest["files"][5]["sha256"], e.manifest["files"][7]["sha256"]);
  EXPECT_EQ(e.manifest["files"][7]["kind"], "figure");
  EXPECT_EQ(e.manifest["files"].size(), 9u);
}

TEST(FigureExport, InstrumentAndBlueprintRecords) {
  SimulationEngine engine;
  const std::string sha(64, 'a');
  // The digest of 64 times 'a' passes resolveSpec's check for 64 lowercase hex digits; a shorter
  // one would drop the blueprint and the expectations on it below would fail.
  const ResolvedSpec r = engine.resolve(spec({{"blueprint", {{"name", "测量.csv"}, {"sha256", sha}}}}));
  const auto g = engine.generate(r);
  const ExportInstrument instrument{"cfx96", "Bio-Rad", "CFX96", "CFX Maestro", "biorad"};
  const auto lines = exportProvenanceLines(r, *g, &instrument);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "模拟数据，非实验结果 · SIMULATED", "用途：教学演示", "模块：校准图（foundation），算法 v0.1.0",
                       "种子：FD-2026-0001", "校验码：" + g->checkCode, "数值层哈希：" + g->numericHash,
                       "设备序列号：SN900731", "对标仪器：Bio-Rad CFX96（配套软件：CFX Maestro）",
                       "蓝本：按上传文件「测量.csv」（SHA-256 " + sha +
                           "）的分组、样本数、均值和离散度设定；数据点由种子重新抽样，不含该文件的任何数值",
                       "Tessaly 0.1.0"}));
  // A null instrument leaves out its line instead of printing an empty one.
  EXPECT_EQ(exportProvenanceLines(r, *g, nullptr).size(), lines.size() - 1);

  const TextFields fields = exportProvenanceFields(r, *g, &instrument);
  ASSERT_GE(fields.size(), 5u);
  EXPECT_EQ(fields[1].first, "tsy:device_sn");
  // The instrument pair sits directly after the device serial, and the blueprint digest closes the
  // list.
  EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"tsy:instrument_model", "Bio-Rad CFX96"}));
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"tsy:instrument_software", "CFX Maestro"}));
  EXPECT_EQ(fields.back(), (std::pair<std::string, std::string>{"tsy:blueprint_sha256", sha}));

  // The instrument and blueprint keys come after the tag; the foundation bundle above, which has
  // neither, goes straight from tag to files.
  const ordered_json head = exportManifestHead(r, *g, &instrument);
  EXPECT_EQ(keysOf(head), (std::vector<std::string>{"purpose", "module", "seedCode", "paramsHash", "styleHash",
                                                    "numericHash", "checkCode", "tag", "instrument", "blueprint"}));
  EXPECT_EQ(head["instrument"]["deviceSn"], "SN900731");
  EXPECT_EQ(head["blueprint"]["note"], "只用了该文件的分组、样本数、均值和离散度；数据点重新抽样");
}

TEST(FigureExport, DispatcherMovesOneBufferPerFile) {
  Dispatcher dispatcher(Language::Zh);
  EngineRequest request;
  request.id = 7;
  request.kind = "export";
  request.payload = {{"spec", spec()}, {"options", {{"dpi", 150}}}};
  const EngineResponse response = dispatcher.handle(request);
  ASSERT_TRUE(response.ok) << response.error;
  const json& files = response.result["files"];
  ASSERT_EQ(files.size(), response.buffers.size());
  const json& listed = response.result["manifest"]["files"];
  // The answer's file list includes the manifest but the manifest's own list does not, hence the
  // bound check before reading listed[i].
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The JSON answer carries a reference such as {"$buffer": 0} in place of bytes; the index must
    // equal the file's position for the digests below to match.
    EXPECT_EQ(files[i]["bytes"], (json{{"$buffer", i}}));
    if (i < listed.size()) {
      EXPECT_EQ(listed[i]["sha256"], sha256Hex(response.buffers[i]));
    }
  }
  EXPECT_EQ(listed[0]["dpi"], 150);
  EXPECT_EQ(response.result["parts"].size(), 6u);

  // An unknown module makes resolveSpec throw; the dispatcher has to turn that into a failed
  // response carrying the message, not let the exception escape.
  request.payload["spec"]["moduleId"] = "nope";
  const EngineResponse failed = dispatcher.handle(request);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "没有这个模块：nope");
}

}  // namespace
}  // namespace tsy
