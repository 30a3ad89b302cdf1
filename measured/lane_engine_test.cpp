/*
 * Exercises the lane requests end to end through MeasuredEngine, on images encoded in memory
 * rather than read from disk. hold() loads a PNG and keeps the engine together with its answer,
 * whose suggestion serves as the starting spec; the tests then alter a copy of it and render, tile
 * or export. They pin down the result's shape, the panel choice, what the check code depends on,
 * the exported files and the refusals. Several expected numbers come straight from blotPng's
 * geometry, so changing that picture means recomputing them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/failure.h"
#include "measured/lane_figure.h"
#include "measured/measured_engine.h"
#include "render/codec/png_codec.h"
#include "verify/verify_files.h"

namespace tsy {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A light membrane with one row of six dark bands of rising strength across rows 50..69.
Bytes blotPng(std::string_view extraKey = {}, std::string_view extraValue = {}) {
  constexpr int w = 240, h = 120;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double grey = 0.9;
      // Lanes repeat every 37 pixels from x = 10, and the band covers offsets 8 to 28 in each, so
      // the first spans x = 18 to 38 and the sixth 203 to 223. Division truncates toward zero,
      // which would put x below 10 in lane 0; the x >= 10 test below rules that out.
      const int lane = (x - 10) / 37;
      const int inLane = (x - 10) % 37;
      // Grey falls from 0.8 in the first lane to 0.3 in the sixth on a 0.9 ground, so band volumes
      // must rise strictly from left to right.
      if (x >= 10 && lane < 6 && inLane >= 8 && inLane < 29 && y >= 50 && y < 70) grey -= 0.1 * (lane + 1);
      const auto v = static_cast<std::uint8_t>(grey * 255 + 0.5);
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = v;
    }
  }
  PngEncodeOptions options;
  // Lets a test plant a PNG text entry, which is how the refusal test gets an image that declares
  // itself simulated.
  if (!extraKey.empty()) options.text = {{std::string(extraKey), std::string(extraValue)}};
  return encodePng(rgba, w, h, options);
}

// Keeps the engine alive with the answer, because a spec only names its image by digest and needs
// the engine that holds the bytes. spec() returns a fresh copy that tests can change freely.
struct Held {
  MeasuredEngine engine;
  json image;
  json spec() const { return image.at("suggestion"); }
};

Held hold(std::string_view name, const Bytes& bytes) {
  Held h;
  h.image = h.engine.loadImage(name, bytes, {});
  return h;
}

// Returns the message so that tests can compare exact texts. If nothing is thrown, the fixed text
// makes such a comparison fail; exceptions of other types pass through to the test runner.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return f.what();
  }
  return "no failure";
}

TEST(LaneEngine, RenderAnswersTheFigureBandsAndWhereTheImageIs) {
  const Held h = hold("blot.png", blotPng());
  EXPECT_EQ(h.image.at("width"), 240);
  EXPECT_EQ(h.image.at("format"), "png");
  const EngineOutput out = h.engine.renderLanes(h.spec(), json(1));
  const json& r = out.result;
  ASSERT_EQ(out.buffers.size(), 1u);
  // Four bytes per pixel, which ties the buffer to the width and height reported next to it.
  EXPECT_EQ(out.buffers[0].size(), static_cast<std::size_t>(r.at("width").get<int>() * r.at("height").get<int>() * 4));
  EXPECT_TRUE(r.at("dark").get<bool>());
  EXPECT_EQ(r.at("spec").at("rois").size(), 1u);
  // Rendering an untouched suggestion must hand back the resolved spec in both places.
  EXPECT_EQ(r.at("image").at("suggestion"), r.at("spec"));
  ASSERT_EQ(r.at("tables").size(), 1u);
  const json& bands = r.at("tables")[0];
  EXPECT_EQ(bands.at("id"), "bands");
  ASSERT_EQ(bands.at("rows").size(), 6u);
  // Stronger bands to the right; the first lane is the reference.
  EXPECT_EQ(bands.at("rows")[0].at("relative"), 1);
  for (std::size_t i = 1; i < 6; ++i) {
    EXPECT_GT(bands.at("rows")[i].at("volume").get<double>(), bands.at("rows")[i - 1].at("volume").get<double>());
  }
  const json& box = r.at("imageBox");
  // The source is only 240 pixels wide, so a box over 300 shows that the small image was enlarged
  // for display.
  EXPECT_GT(box.at("width").get<double>(), 300);
  EXPECT_LE(box.at("x").get<double>() + box.at("width").get<double>(), r.at("width").get<double>());
  EXPECT_LE(box.at("y").get<double>() + box.at("height").get<double>(), r.at("height").get<double>());
}

std::vector<std::string> panelIds(const FrameInput& input) {
  std::vector<std::string> ids;
  // std::get throws on any other panel kind, so this also checks that every panel is a
  // VectorPanel.
  for (const Panel& p : input.panels) ids.push_back(std::get<VectorPanel>(p).id);
  return ids;
}

// The relative panel shows the regions that are not the loading control; with only the
// control region there is nothing to show.
TEST(LaneEngine, TilePanelsFollowTheRegionsAndTheControl) {
  const Held h = hold("blot.png", blotPng());
  json spec = h.spec();
  // A copy of the suggested region moved to another height, so both regions share their lanes and
  // differ only in name and position.
  json second = spec["rois"][0];
  second["name"] = "内参";
  second["y"] = 0.1;
  spec["rois"].push_back(second);
  struct Case {
    int regions;
    int control;
    std::vector<std::string> ids;
    int columns;
  };
  // Control is a zero-based region index and -1 means none. With two regions the relative panel
  // stays whichever control is set; with one region it disappears only when that region is the
  // control itself.
  const std::vector<Case> cases = {
      {2, -1, {"image", "profile-1", "profile-2", "relative"}, 2},
      {2, 1, {"image", "profile-1", "profile-2", "relative"}, 2},
      {1, 0, {"image", "profile-1"}, 2},
      {1, -1, {"image", "profile-1", "relative"}, 2},
  };
  for (const Case& c : cases) {
    json s = spec;
    if (c.regions == 1) s["rois"].erase(1);
    s["control"] = c.control;
    const MeasuredTile tile = h.engine.laneTile(s, 1, Language::Zh);
    EXPECT_EQ(panelIds(tile.input), c.ids) << c.regions << " " << c.control;
    ASSERT_TRUE(std::holds_alternative<GridLayout>(*tile.input.layout));
    EXPECT_EQ(std::get<GridLayout>(*tile.input.layout).columns, c.columns);
  }
  // The image panel is the preview widened to 320 px at least, with 22 px above for the labels.
  const MeasuredTile tile = h.engine.laneTile(h.spec(), 1, Language::En);
  const VectorPanel& image = std::get<VectorPanel>(tile.input.panels[0]);
  // 322 is the 320-pixel image plus 2. The 240 × 120 source grows by 320 / 240, which makes it 160
  // high; the 26 on the next line is the space around it, including the label strip.
  EXPECT_EQ(image.width, 322);
  EXPECT_EQ(image.height, 160 + 26);
  const VectorPanel& profile = std::get<VectorPanel>(tile.input.panels[1]);
  // get_if gives null for primitives that are not text, so the search can run over all the items
  // in the panel.
  const auto titled = [&](const Primitive& p) {
    const auto* text = std::get_if<TextPrimitive>(&p);
    return text && text->text == "条带 1 · lane profile";
  };
  EXPECT_TRUE(std::any_of(profile.items.begin(), profile.items.end(), titled));
  EXPECT_EQ(tile.input.record->detail, "1 region(s) × 6 lane(s), baseline: line between the two ends");
  EXPECT_EQ(tile.line, "Measured · source image blot.png · SHA-256 " + h.image.at("sha256").get<std::string>().substr(0, 16) +
                           " · check code " + tile.checkCode);
}

// Strip-shaped images (allowed up to the pixel limit) draw within bounds, never as a panel
// hundreds of thousands of pixels tall or 0 high.
TEST(LaneEngine, StripShapedImagesDrawWithinBounds) {
  // Both shapes hold 2,000,000 pixels but have a side ratio of 1250. Widening the 40-pixel one to
  // 320 would make it 400,000 tall, and shrinking the other to 320 wide would leave it about a
  // quarter of a pixel high.
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{40, 50000}, {50000, 40}}) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 230);
    const Held held = hold("strip.png", encodePng(rgba, w, h, {}));
    // Rendering a refused image would throw, so the size checks only mean something once the strip
    // is known to be accepted.
    ASSERT_FALSE(held.image.contains("refused"));
    const json r = held.engine.renderLanes(held.spec(), json(1)).result;
    EXPECT_LT(r.at("height").get<int>(), 3000) << w;
    EXPECT_LT(r.at("width").get<int>(), 3000) << w;
    EXPECT_GE(r.at("imageBox").at("height").get<double>(), 1) << w;
  }
}

TEST(LaneEngine, CheckCodeFollowsSettingsNotTheLogOrTheScale) {
  const Held h = hold("blot.png", blotPng());
  const json base = h.spec();
  const std::string code = h.engine.renderLanes(base, json(1)).result.at("checkCode");
  json logged = base;
  logged["log"] = json::array({{{"at", "2026-12-18T10:00:00Z"}, {"text", "泳道数：6"}}});
  // Changes the log and the scale together; the code has to stay the same under both.
  EXPECT_EQ(h.engine.renderLanes(logged, json(2.5)).result.at("checkCode"), code);
  // Each entry changes one setting on a fresh copy of the base, so a failure names the key that
  // the check code ignores.
  for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{
           {"lanes", 5}, {"baseline", "minimum"}, {"labels", json::array({"ctrl"})}, {"laneWidth", 0.5}}) {
    json changed = base;
    changed[key] = value;
    EXPECT_NE(h.engine.renderLanes(changed, json(1)).result.at("checkCode"), code) << key;
  }
  // The region name sits inside the rois array, out of reach of the key loop above, so it gets its
  // own check.
  json renamed = base;
  renamed["rois"][0]["name"] = "GAPDH";
  EXPECT_NE(h.engine.renderLanes(renamed, json(1)).result.at("checkCode"), code);
}

TEST(LaneEngine, ExportWritesAMeasuredBundleThatVerifies) {
  const Held h = hold("gel 1.png", blotPng());
  json spec = h.spec();
  spec["log"] = json::array({{{"at", "2026-12-18T10:00:00Z"}, {"text", "导入图片"}}});
  MeasuredExportOptions options;
  options.dpi = 150;
  const MeasuredExport e = h.engine.exportLanes(spec, options);
  // The base name drops the extension, turns the space into an underscore and ends with the check
  // code.
  const std::string base = "gel_1_" + e.checkCode;
  EXPECT_EQ(e.baseName, base);
  std::vector<std::string> names;
  for (const OutputFile& f : e.files) names.push_back(f.name);
  // The order matters as well as the names: files[0] is read as the PNG and files[1] as the SVG
  // below, and the expected origins follow the same order.
  EXPECT_EQ(names, (std::vector<std::string>{base + ".png", base + ".svg", base + ".xlsx", base + ".manifest.json"}));
  const auto& m = e.manifest;
  EXPECT_EQ(m.at("analysis"), "lane-profile");
  EXPECT_EQ(m.at("dataOrigin"), "measured");
  EXPECT_EQ(m.at("source").at("sha256"), h.image.at("sha256"));
  EXPECT_EQ(m.at("source").at("format"), "png");
  EXPECT_EQ(m.at("source").at("width"), 240);
  // The log is kept out of the settings and stands beside them in the manifest, in line with the
  // check code ignoring it.
  EXPECT_FALSE(m.at("settings").contains("log"));
  EXPECT_EQ(m.at("settings").at("lanes"), 6);
  EXPECT_EQ(m.at("log").size(), 1u);
  // The manifest describes the PNG, the SVG and the workbook, but not itself.
  EXPECT_EQ(m.at("files").size(), 3u);
  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(e.legend.rfind("条带用泳道剖面法定量：体积 = ", 0), 0u) << e.legend;

  const PngTextMap text = readPngText(e.files[0].bytes);
  EXPECT_EQ(*findPngText(text, "tsy:data_origin"), "measured");
  EXPECT_EQ(*findPngText(text, "tsy:source_name"), "gel 1.png");
  EXPECT_EQ(*findPngText(text, "tsy:check_code"), e.checkCode);
  EXPECT_EQ(*findPngText(text, "Description"), e.legend);
  // A measured figure carries no seed entry, and the lookup answers null for a key that is absent.
  EXPECT_EQ(findPngText(text, "tsy:seed"), nullptr);
  const std::string svg(e.files[1].bytes.begin(), e.files[1].bytes.end());
  EXPECT_NE(svg.find("data-tsy-data-origin=\"measured\""), std::string::npos);
  EXPECT_EQ(svg.find("模拟数据"), std::string::npos);

  std::vector<VerifyInput> inputs;
  for (const OutputFile& f : e.files) inputs.push_back({f.name, f.bytes});
  const VerifyReport report = verifyFiles(inputs, {});
  // In file order: the workbook's origin comes back as "unknown", which is accepted as long as
  // none of its lines is Bad.
  const std::vector<std::string> origins = {"measured", "measured", "unknown", "measured"};
  ASSERT_EQ(report.files.size(), origins.size());
  for (std::size_t i = 0; i < origins.size(); ++i) {
    EXPECT_EQ(report.files[i].origin, origins[i]) << report.files[i].name;
    for (const VerifyLine& line : report.files[i].lines) EXPECT_NE(line.verdict, Verdict::Bad) << line.text;
  }
  ASSERT_FALSE(report.summary.empty());
  EXPECT_EQ(report.summary.front().text, "提供的文件与导出清单一致");

  // Our own lane export is measured: importing its PNG again is not refused.
  MeasuredEngine again;
  EXPECT_FALSE(again.loadImage(e.files[0].name, e.files[0].bytes, {}).contains("refused"));
}

TEST(LaneEngine, RefusedAndForgottenImagesAreNeverQuantified) {
  // The image declares itself simulated, so loading marks it refused. The answer still includes a
  // suggestion, which gives the test a well-formed spec to try.
  Held h = hold("SIM_blot.png", blotPng("tsy:data_origin", "simulated"));
  ASSERT_TRUE(h.image.contains("refused"));
  const std::string refusal = h.image.at("refused");
  EXPECT_NE(refusal.find("data_origin=simulated"), std::string::npos);
  const json spec = h.spec();
  // Rendering, exporting and tiling must each fail with the very text that loading returned, so
  // none of them can get round the refusal.
  EXPECT_EQ(failureOf([&] { h.engine.renderLanes(spec, json(1)); }), refusal);
  EXPECT_EQ(failureOf([&] { h.engine.exportLanes(spec, {}); }), refusal);
  EXPECT_EQ(failureOf([&] { h.engine.laneTile(spec, 1, Language::Zh); }), refusal);

  // The same spec on an engine that never loaded the image fails for a different reason: the
  // digest is unknown there. The refused image's bytes stay available from the engine that did
  // load it.
  MeasuredEngine fresh;
  EXPECT_EQ(failureOf([&] { fresh.renderLanes(spec, json(1)); }), "图片不在内存里，请重新导入");
  EXPECT_EQ(fresh.imageBytes(spec.at("source")), nullptr);
  EXPECT_NE(h.engine.imageBytes(spec.at("source")), nullptr);
}

}  // namespace
}  // namespace tsy
