/*
 * Runs the board engine against real simulation and measured engines, from building and rendering
 * to export, packing and reopening. The helpers make small plan slots as JSON; those for measured
 * data first load their source into the engine under test, because a slot holds only a hash or a
 * spec that points to it. The tests then compare slot states, warnings, file contents and check
 * codes. Several use a second set of engines or a changed copy of a plan to show what a result
 * depends on.
 */
#include "board/plan_engine.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/failure.h"
#include "engine/core/project_board.h"
#include "render/codec/png_codec.h"
#include "verify/verify_files.h"

namespace tsy {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

constexpr std::string_view kTable = "对照,处理\n5.1,6.8\n4.8,7.2\n5.3,6.9\n5.0,7.5\n4.9,7.1\n";

// A light membrane with one row of three dark bands.
Bytes blotPng() {
  constexpr int w = 120, h = 60;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 230);
  // The bands are 20 pixels wide and start at x = 15, 48 and 81, in rows 25 to 34. Their grey
  // falls from 150 to 120 to 90 on a background of 230, so each lane is darker than the one
  // before.
  for (int y = 25; y < 35; ++y) {
    for (int lane = 0; lane < 3; ++lane) {
      for (int x = 15 + lane * 33; x < 35 + lane * 33; ++x) {
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(150 - 30 * lane);
      }
    }
  }
  return encodePng(rgba, w, h, {});
}

// The order of the members matters: the board engine keeps references to the other two, so they
// must be constructed before it and destroyed after it. Loaded sources belong to one instance, so
// a new one starts without them.
struct Engines {
  SimulationEngine sim;
  MeasuredEngine measured;
  PlanEngine plan{sim, measured};
};

json simSlot(const std::string& id, const std::string& module, const std::string& seed) {
  return {{"id", id}, {"title", module}, {"content", {{"kind", "sim"}, {"spec", {{"moduleId", module}, {"seedCode", seed}}}}}};
}

// The slot is tied to the engines passed in: its hash is found only where the table was loaded.
json tableSlot(Engines& e, const std::string& id) {
  const Bytes bytes = bytesOf(kTable);
  const std::string sha = e.measured.load("体重.csv", bytes, {}).at("sha256");
  return {{"id", id}, {"title", "体重"}, {"content", {{"kind", "measured"}, {"spec", {{"source", sha}}}, {"name", "体重.csv"}}}};
}

json laneSlot(Engines& e, const std::string& id) {
  // Uses the lane spec that the engine suggests for the image, so no lane positions are written
  // out here.
  const json image = e.measured.loadImage("blot.png", blotPng(), {});
  return {{"id", id}, {"title", "WB"}, {"content", {{"kind", "lanes"}, {"spec", image.at("suggestion")}, {"name", "blot.png"}}}};
}

// Returns the message of a Failure, or a fixed text when the call succeeds. Other exceptions pass
// through and fail the test.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return f.what();
  }
  return "no failure";
}

TEST(PlanEngine, MixedBoardIsLetteredAndExportsAsSimulated) {
  Engines e;
  const json plan = {{"name", "图 2 草稿"},
                     {"columns", 2},
                     {"slots", {simSlot("a", "stats", "ST-2026-0001"), simSlot("b", "foundation", "FD-2026-0001"),
                                tableSlot(e, "c"), {{"id", "d"}, {"hint", "以后放 IHC"}}}}};
  // The slots cover two simulated tiles, one measured tile and an empty one. The measured slot
  // becomes C, while the empty slot has no letter and shows its hint.
  const EngineOutput rendered = e.plan.render(plan, json(0.6));
  const json& r = rendered.result;
  ASSERT_TRUE(r.at("ready").get<bool>());
  EXPECT_EQ(r.at("simulated"), json::array({"A", "B"}));
  std::vector<std::string> holds;
  for (const json& s : r.at("slots")) holds.push_back(s.at("holds"));
  EXPECT_EQ(holds, (std::vector<std::string>{"simulated", "simulated", "measured", "empty"}));
  EXPECT_EQ(r.at("slots")[2].at("label"), "C");
  EXPECT_TRUE(r.at("slots")[2].contains("rect"));
  EXPECT_EQ(r.at("slots")[3].at("line"), "以后放 IHC");
  EXPECT_EQ(r.at("slots")[3].at("label"), nullptr);

  BoardExportOptions options;
  options.dpi = 150;
  const BoardExport x = e.plan.exportBoard(plan, options);
  // The code from the preview at scale 0.6 is expected again in the export, so it must not depend
  // on the drawing scale.
  const std::string code = r.at("checkCode");
  // A single simulated tile is enough for the SIM prefix on the whole board. The spaces in the
  // board's name become underscores.
  EXPECT_EQ(x.baseName, "SIM_board_图_2_草稿_" + code);
  std::vector<std::string> names;
  for (const OutputFile& f : x.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{x.baseName + ".png", x.baseName + ".svg", x.baseName + "_面板清单.txt",
                                             x.baseName + ".manifest.json"}));
  ASSERT_EQ(x.fingerprints.size(), 1u);
  EXPECT_EQ(x.fingerprints[0].rfind("img:", 0), 0u);
  const PngTextMap text = readPngText(x.files[0].bytes);
  EXPECT_EQ(*findPngText(text, "tsy:simulated_tiles"), "A,B");
  EXPECT_EQ(*findPngText(text, "tsy:check_code"), code);
  const std::string list(x.files[2].bytes.begin(), x.files[2].bytes.end());
  // The first line of the panel list must carry the simulation notice, so someone who reads no
  // further still sees it.
  EXPECT_EQ(list.substr(0, list.find('\n')), "模拟数据，非实验结果 · SIMULATED。本图版含模拟面板 A、B，整张图版按模拟数据处理。");
  EXPECT_NE(list.find("(C) 体重\u3000实测 · 原件 体重.csv · SHA-256 "), std::string::npos);

  // All exported files are verified together. The image and the manifest must both be recognised
  // as simulated, and no line in the report may have a bad verdict.
  std::vector<VerifyInput> inputs;
  for (const OutputFile& f : x.files) inputs.push_back({f.name, f.bytes});
  const VerifyReport report = verifyFiles(inputs, {});
  EXPECT_EQ(report.files[0].origin, "simulated");
  EXPECT_EQ(report.files[3].origin, "simulated");
  for (const VerifiedFile& f : report.files) {
    for (const VerifyLine& line : f.lines) EXPECT_NE(line.verdict, Verdict::Bad) << f.name << ": " << line.text;
  }
}

TEST(PlanEngine, AllMeasuredBoardCarriesNoSimulationMarks) {
  Engines e;
  // An empty name falls back to the default board name, and the file name has no SIM prefix.
  const json plan = {{"name", ""}, {"slots", {tableSlot(e, "t"), laneSlot(e, "l")}}};
  const BoardExport x = e.plan.exportBoard(plan, {});
  EXPECT_EQ(x.baseName.rfind("board_未命名图版_", 0), 0u) << x.baseName;
  EXPECT_TRUE(x.fingerprints.empty());
  EXPECT_TRUE(x.simulated.empty());
  const PngTextMap text = readPngText(x.files[0].bytes);
  EXPECT_EQ(*findPngText(text, "tsy:data_origin"), "measured");
  EXPECT_EQ(*findPngText(text, "Description"), "实测数据分析");
  const std::string manifest(x.files[3].bytes.begin(), x.files[3].bytes.end());
  const json m = json::parse(manifest);
  EXPECT_EQ(m.at("dataOrigin"), "measured");
  EXPECT_EQ(m.at("tiles")[1].at("analysis"), "lane-profile");
  // Searches the raw text of the manifest, and below that of the SVG, so a mark in an unexpected
  // field would be found as well.
  EXPECT_EQ(manifest.find("SIMULATED"), std::string::npos);
  const std::string svg(x.files[1].bytes.begin(), x.files[1].bytes.end());
  EXPECT_EQ(svg.find("模拟数据"), std::string::npos);
}

// A slot that cannot be drawn is reported and skipped in the preview, and blocks the export.
TEST(PlanEngine, FailedSlotsAreReportedAndBlockTheExport) {
  Engines e;
  // The hash "ab" matches nothing that was loaded, so the measured engine refuses the tile.
  const json missing = {{"id", "m"}, {"title", "旧数据"}, {"content", {{"kind", "measured"}, {"spec", {{"source", "ab"}}}}}};
  const json plan = {{"slots", {simSlot("a", "stats", "ST-2026-0001"), missing}}};
  const json r = e.plan.render(plan, json(0.5)).result;
  EXPECT_TRUE(r.at("ready").get<bool>());
  EXPECT_EQ(r.at("slots")[1].at("holds"), "error");
  EXPECT_EQ(r.at("slots")[1].at("line"), "原件不在内存里，请重新导入");
  EXPECT_EQ(r.at("warnings"), json::array({"有 1 个图位无法绘制（旧数据），预览已跳过失败面板；请修复或删除后再导出完整图版"}));
  // The same plan that renders with a warning must fail on export, with a message naming the slot
  // and its cause.
  EXPECT_EQ(failureOf([&] { e.plan.exportBoard(plan, {}); }),
            "图版中有 1 个图位生成失败，已阻止导出残缺图版：旧数据（原件不在内存里，请重新导入）");

  // A slot without content counts as empty, not as failed. The preview is then one transparent
  // pixel, and the export fails for a different reason.
  const json empty = {{"slots", json::array({{{"id", "x"}}})}};
  const EngineOutput blank = e.plan.render(empty, json(1));
  EXPECT_FALSE(blank.result.at("ready").get<bool>());
  EXPECT_EQ(blank.buffers[0], Bytes(4, 0));
  EXPECT_EQ(failureOf([&] { e.plan.exportBoard(empty, {}); }), "图版上还没有可以画的图位");
}

TEST(PlanEngine, CheckCodeFollowsLanguageColumnsAndTiles) {
  Engines e;
  const json zh = {{"slots", {simSlot("a", "stats", "ST-2026-0001")}}};
  const std::string base = e.plan.build(zh, 1).checkCode;
  // Each variant is a full copy of the first plan with one thing changed, so a different code can
  // only come from that change. The new name is the one change that must leave the code alone.
  json en = zh;
  en["lang"] = "en";
  json three = zh;
  three["columns"] = 3;
  json reseeded = zh;
  reseeded["slots"][0]["content"]["spec"]["seedCode"] = "ST-2026-0002";
  json renamed = zh;
  renamed["name"] = "另一个名字";
  EXPECT_NE(e.plan.build(en, 1).checkCode, base);
  EXPECT_NE(e.plan.build(three, 1).checkCode, base);
  EXPECT_NE(e.plan.build(reseeded, 1).checkCode, base);
  EXPECT_EQ(e.plan.build(renamed, 1).checkCode, base);
}

// In-vivo slots are checked against the board's cohort even before their modules can draw.
TEST(PlanEngine, CohortWarningsNameTheSlotsOutOfStep) {
  Engines e;
  json ivis = simSlot("i", "ivis", "IV-2026-0001");
  ivis["title"] = "活体成像";
  // The lower-case code is reported in upper case, so it was normalised before the comparison.
  ivis["content"]["spec"]["params"] = {{"cohortCode", "ch-2026-aaaa"}};
  json survival = simSlot("s", "survival", "SV-2026-0001");
  // Without a title the warning falls back to the module id. The stats slot also has no code, but
  // its module is not cohort-bound, so it is not named.
  survival["title"] = "";
  const json plan = {{"slots", {ivis, survival, simSlot("a", "stats", "ST-2026-0001")}},
                     {"conditions", {{"cohortCode", "CH-2026-BBBB"}}}};
  const BuiltBoard b = e.plan.build(plan, 0.5);
  // The cohort warning comes first; a warning about slots that could not be drawn may follow it.
  ASSERT_GE(b.warnings.size(), 1u);
  EXPECT_EQ(b.warnings[0],
            "队列设置尚未全部同步：顶层共享队列码为「CH-2026-BBBB」，但图位「活体成像(CH-2026-AAAA)、survival(未设队列码)」尚未一致，"
            "请点击「写进各图位」同步");
}

TEST(PlanEngine, PackedBoardOpensWithItsSources) {
  const auto savedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18};
  Engines e;
  // The first and third slots share one table, so three slots pack into two sources.
  const json plan = {{"name", "图版"}, {"slots", {tableSlot(e, "t"), laneSlot(e, "l"), tableSlot(e, "t2")}}};
  const Bytes packed = e.plan.pack(plan, savedAt);
  const BoardProjectContent content = readBoardProject(packed);
  EXPECT_EQ(content.sources.size(), 2u);

  // New engines hold no sources, so the equal check code below shows that the table and the image
  // both came back from the packed file.
  Engines fresh;
  const json opened = fresh.plan.open(packed, {});
  EXPECT_EQ(opened.at("track"), "plan");
  EXPECT_EQ(opened.at("notes"), json::array());
  EXPECT_EQ(opened.at("plan"), board::toJson(board::normalizePlan(plan)));
  EXPECT_EQ(fresh.plan.build(opened.at("plan"), 1).checkCode, e.plan.build(plan, 1).checkCode);

  // These engines never loaded the sources the plan refers to. Packing stops at the first such
  // slot and names it by its title.
  Engines forgetful;
  EXPECT_EQ(failureOf([&] { forgetful.plan.pack(plan, savedAt); }), "图位「体重」的原件不在内存里，请重新导入后再保存");
}

}  // namespace
}  // namespace tsy
