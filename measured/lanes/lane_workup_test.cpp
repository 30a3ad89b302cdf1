/*
 * Checks the lane work-up against synthetic images whose band volumes can be worked out by hand,
 * and against one TIFF file. Most tests build a HeldImage from a per-pixel grey function and pass
 * it with a JSON spec either to quantify, which normalises the spec and returns raw profiles,
 * volumes and notes, or to laneWorkUp, which adds the automatic choices, the bands table and the
 * check code. Raw results are compared within small tolerances or exactly where the arithmetic
 * allows, while table cells are compared as rounded values. The Chinese and English texts are
 * matched word for word, so rewording a note, label or status means changing the expectations here
 * as well.
 */
#include "measured/lanes/lane_workup.h"

#include <gtest/gtest.h>

#include "engine/text/number_text.h"

#include <cmath>
#include <functional>

#include "engine/base/failure.h"
#include "engine/provenance/digests.h"
#include "test_support/scratch_files.h"

namespace tsy::measured {
namespace {

using nlohmann::json;
using Values = std::vector<std::optional<double>>;

// Has the length of a SHA-256 in hex. imageOf stamps it on each synthetic image, and specs that
// name a source repeat it so that spec and image agree.
const std::string kSha(64, 'a');

// Turns an expected Failure into its text so that it can be compared with EXPECT_EQ. Another
// exception type is not caught and fails the test. The fallback text doubles as the expected value
// for cases that must succeed.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// Calls grey(x, y) once per pixel and stores the result row by row. Values are narrowed from
// double to float, so a grey such as 0.1 is not held exactly, which is why many volume ratios
// below are compared with a tolerance. The refused field is left alone, so the image counts as
// measurable unless a test sets it.
HeldImage imageOf(int width, int height, const std::function<double(int, int)>& grey) {
  HeldImage image;
  image.sha256 = kSha;
  image.name = "synthetic";
  image.width = width;
  image.height = height;
  image.grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The cast on y makes the whole index std::size_t arithmetic; pixel (x, y) lies at y * width +
    // x.
    for (int x = 0; x < width; ++x) image.grey[static_cast<std::size_t>(y) * width + x] = static_cast<float>(grey(x, y));
  }
  return image;
}

// A region across the full image width. y and h are fractions of the image height: on 100 rows, y
// 0.5 and h 0.5 cover rows 50 to 99.
json roi(const std::string& name, double y, double h) { return {{"name", name}, {"x", 0}, {"y", y}, {"w", 1}, {"h", h}}; }

// Lanes of `pitch` columns; rows [top, top + 10) of lane i carry amplitude amps[i] over background.
std::function<double(int, int)> bandsAt(double background, int pitch, std::vector<std::pair<int, std::vector<double>>> rows) {
  // Captures by copy because the returned function outlives the arguments of bandsAt.
  return [=](int x, int y) {
    for (const auto& [top, amps] : rows) {
      // Integer division picks the lane: with a pitch of 40, columns 0-39 are lane 0 and 40-79
      // lane 1. Columns beyond the last amplitude stay at background.
      const std::size_t lane = static_cast<std::size_t>(x / pitch);
      if (y >= top && y < top + 10 && lane < amps.size()) return background + amps[lane];
    }
    return background;
  };
}

// Goes straight to quantifyLanes, which expects regions to be set, so each spec passed here must
// list its rois; the automatic region is tested through laneWorkUp instead.
LaneQuantification quantify(const HeldImage& image, const json& spec, Language lang = Language::Zh) {
  return quantifyLanes(image, normalizeLaneSpec(spec), lang);
}

TEST(LaneWorkup, RecoversKnownBandIntegrals) {
  // Gaussian bands (sigma 5 rows) on a background that rises linearly down the image.
  const double sigma = 5;
  const HeldImage image = imageOf(300, 120, [&](int x, int y) {
    // x / 50 is an integer division, so the amplitude steps from 0.1 in lane 0 to 0.6 in lane 5.
    // These are the six default lanes of 300 / 6 = 50 columns. The brightest pixel is about 0.73,
    // well short of saturation, so no note is expected.
    const double amplitude = 0.1 * (x / 50 + 1);
    return 0.1 + 0.0005 * y + amplitude * std::exp(-(y - 60.0) * (y - 60.0) / (2 * sigma * sigma));
  });
  const LaneQuantification q = quantify(image, {{"polarity", "light"}, {"rois", {roi("r", 0, 1)}}});
  ASSERT_EQ(q.bands.size(), 6u);
  for (const Band& b : q.bands) {
    const int T = b.column1 - b.column0;
    // The default lane width of 0.7 times 50 columns.
    EXPECT_EQ(T, 35);
    // A Gaussian's area is amplitude x sigma x sqrt(2 pi), multiplied by the window width. For
    // lane 0 that is 35 x 0.1 x 5 x 2.5066, about 43.87. The rising background must not add to it,
    // since a straight baseline between the ends follows a linear slope.
    const double expected = T * 0.1 * static_cast<double>(b.lane + 1) * sigma * std::sqrt(2 * M_PI);
    EXPECT_NEAR(b.volume / expected, 1, 0.01) << b.lane;
    EXPECT_TRUE(b.detected);
    EXPECT_NEAR(*q.relative[0][b.lane], static_cast<double>(b.lane + 1), 0.01);
  }
  EXPECT_FALSE(q.dark);
  EXPECT_TRUE(q.notes.empty());
}

TEST(LaneWorkup, ProfileOnItsBaselineHasNoVolumeEvenWithoutNoise) {
  struct Case {
    const char* baseline;
    double grey;
  };
  // With baseline "none" nothing is subtracted, so that case needs a grey of 0 for the profile to
  // lie on its baseline.
  for (const Case& c : std::vector<Case>{{"ends", 0.3}, {"minimum", 0.3}, {"none", 0.0}}) {
    const HeldImage image = imageOf(60, 30, [&](int, int) { return c.grey; });
    const LaneQuantification q = quantify(image, {{"polarity", "light"}, {"baseline", c.baseline}, {"rois", {roi("r", 0, 1)}}});
    for (const Band& b : q.bands) {
      EXPECT_EQ(b.volume, 0) << c.baseline;
      // A flat profile has no noise, so three times the noise would give 0. The limit is held at
      // 1e-9 instead, and a volume of 0 stays below it and reads as not detected.
      EXPECT_EQ(b.limit, 1e-9) << c.baseline;
      EXPECT_FALSE(b.detected) << c.baseline;
      EXPECT_EQ(b.profile, b.baseline) << c.baseline;
    }
  }
}

TEST(LaneWorkup, MinimumBaselineNeverGivesANegativeVolume) {
  // An uneven pattern between 0.1 and 0.5 with no real bands. The checks allow no tolerance: a
  // minimum baseline may touch the profile but must not rise above it in any row, so the sum
  // cannot fall below 0 either.
  const HeldImage image = imageOf(90, 50, [](int x, int y) { return 0.3 + 0.2 * std::sin(x * 0.7 + y * 1.3) * std::cos(y * 0.31); });
  const LaneQuantification q = quantify(image, {{"polarity", "dark"}, {"baseline", "minimum"}, {"lanes", 5}, {"rois", {roi("r", 0.1, 0.8)}}});
  for (const Band& b : q.bands) {
    EXPECT_GE(b.volume, 0);
    for (std::size_t j = 0; j < b.profile.size(); ++j) EXPECT_GE(b.profile[j] - b.baseline[j], 0);
  }
}

// On a ramp (grey 0.001 x row) the 'ends' baseline starts at the median of the top edge window,
// so its first value tells the window's height: median of rows 0 … k − 1 = 0.0005 (k − 1).
TEST(LaneWorkup, EdgeWindowsGrowWithTheBox) {
  const HeldImage image = imageOf(40, 200, [](int, int y) { return 0.001 * y; });
  struct Case {
    double h;
    std::size_t rows;
    int k;
  };
  // The pairs sit on either side of each step and fit k = rows / 6 rounded down, held between 2
  // and 6: 17 rows give 2 and 18 give 3, 35 give 5 and 36 give 6, while 120 stay at 6. The first
  // two boxes, of 2 and 6 rows, both come out as 6 rows, the smallest box measured.
  const std::vector<Case> cases = {{0.01, 6, 2}, {0.03, 6, 2}, {0.085, 17, 2}, {0.09, 18, 3}, {0.175, 35, 5}, {0.18, 36, 6}, {0.6, 120, 6}};
  for (const Case& c : cases) {
    const LaneQuantification q = quantify(image, {{"polarity", "light"}, {"lanes", 1}, {"rois", {roi("r", 0, c.h)}}});
    const Band& b = q.bands.front();
    EXPECT_EQ(b.profile.size(), c.rows) << c.h;
    // Solves the median formula for k: a first value of 0.0025 gives 5, plus 1 is 6. Rounding
    // absorbs the float error of the stored greys.
    EXPECT_EQ(static_cast<int>(roundHalfUp(b.baseline.front() / 0.0005)) + 1, c.k) << c.h;
  }
}

TEST(LaneWorkup, RelativeValuesFollowTheReferenceLane) {
  // Region A: reference detected, lanes detected, twice as strong, absent; region B: reference absent.
  const HeldImage image = imageOf(120, 100, bandsAt(0.1, 40, {{20, {0.2, 0.4, 0}}, {70, {0, 0.3, 0}}}));
  const LaneQuantification q =
      quantify(image, {{"polarity", "light"}, {"lanes", 3}, {"laneWidth", 1}, {"rois", {roi("A", 0, 0.5), roi("B", 0.5, 0.5)}}});
  ASSERT_EQ(q.relative.size(), 2u);
  EXPECT_EQ(q.relative[0][0], 1.0);
  EXPECT_NEAR(*q.relative[0][1], 2, 1e-6);
  // An absent band beside a detected reference gives 0, a real value, not an empty one.
  EXPECT_EQ(q.relative[0][2], 0.0);
  // Without a reference band there is nothing to divide by, so the whole row is empty, including
  // lane 2, which does hold a band of 0.3.
  EXPECT_EQ(q.relative[1], (Values{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(q.normalized.has_value());
  EXPECT_EQ(q.notes, std::vector<std::string>{"参照泳道（第 1 道）有条带没有测出，该行不给相对值"});
  const LaneQuantification en =
      quantify(image, {{"polarity", "light"}, {"lanes", 3}, {"rois", {roi("A", 0, 0.5), roi("B", 0.5, 0.5)}}}, Language::En);
  EXPECT_EQ(en.notes, std::vector<std::string>{"A band in the reference lane (lane 1) was not detected; no relative value is given for that row"});
}

// Each corrected value is a band divided by the control band of the same lane, then by the same
// quotient in the reference lane. The control is given as a zero-based region index, so 2 means C,
// whereas the notes count lanes from 1.
TEST(LaneWorkup, LoadingControlCorrection) {
  // Regions of 30 rows, bands in their rows 10-19; C is the control, missing in lane 2.
  const HeldImage image = imageOf(120, 120, bandsAt(0.1, 40, {{10, {0.2, 0.3, 0.8}}, {40, {0, 0.2, 0.2}}, {70, {0.2, 0, 0.4}}, {100, {0.1, 0.2, 0.2}}}));
  const json spec = {{"polarity", "light"},
                     {"lanes", 3},
                     {"laneWidth", 1},
                     {"control", 2},
                     {"rois", {roi("A", 0, 0.25), roi("B", 0.25, 0.25), roi("C", 0.5, 0.25), roi("D", 0.75, 0.25)}}};
  const LaneQuantification q = quantify(image, spec);
  ASSERT_TRUE(q.normalized.has_value());
  const auto& n = *q.normalized;
  EXPECT_EQ(n[0][0], 1.0);
  EXPECT_EQ(n[0][1], std::nullopt);
  // A in lane 3 is 0.8 / 0.4 = 2, over the reference 0.2 / 0.2 = 1, giving 2.
  EXPECT_NEAR(*n[0][2], 2, 1e-6);
  EXPECT_EQ(n[1], (Values{std::nullopt, std::nullopt, std::nullopt}));  // its reference share is 0
  EXPECT_EQ(n[2], (Values{std::nullopt, std::nullopt, std::nullopt}));  // the control itself
  EXPECT_EQ(n[3][0], 1.0);
  EXPECT_EQ(n[3][1], std::nullopt);
  // D in lane 3 is 0.2 / 0.4 = 0.5, over the reference 0.1 / 0.2 = 0.5, giving 1: the stronger
  // band is fully explained by the heavier loading.
  EXPECT_NEAR(*n[3][2], 1, 1e-6);
  // The order is part of the expectation, control note first. The second note comes from B, whose
  // band is absent in lane 1.
  EXPECT_EQ(q.notes, (std::vector<std::string>{"内参条带在第 2 道没有测出，这些泳道不给校正后的值",
                                               "参照泳道（第 1 道）有条带没有测出，该行不给相对值"}));

  const LaneWorkup w = laneWorkUp(&image, spec, Language::Zh);
  // A loading control adds one column, placed just before the status, to the seven of an
  // uncorrected table.
  ASSERT_EQ(w.bands.columns.size(), 8u);
  EXPECT_EQ(w.bands.columns[6].key, "normalized");
  EXPECT_EQ(w.bands.columns[6].label, "经「C」校正");
  // Rows run region by region, then lane by lane, so rows 0-2 are A in lanes 1-3. Row 1 is null
  // because the control is missing in lane 2.
  EXPECT_EQ(w.bands.rows[2]["normalized"], 2.0);
  EXPECT_TRUE(w.bands.rows[1]["normalized"].is_null());
  EXPECT_EQ(w.bands.note,
            "体积 = 泳道内沿迁移方向的信号（灰度，0–1）减去基线后求和 × 测量宽度。基线：区域上下两端的连线。"
            "低于检出限（基线噪声的 3 倍）的条带标为未测出，不给比值。相对值以第 1 道为 1。"
            "校正值 = 该条带体积 ÷ 同一泳道「C」的体积，再以第 1 道为 1。");
  const LaneWorkup en = laneWorkUp(&image, spec, Language::En);
  EXPECT_EQ(en.bands.columns[6].label, "Normalised to \"C\"");
  EXPECT_EQ(en.result.notes.front(), "The loading-control band was not detected in lane(s) 2; no normalised value is given for these lanes");
}

TEST(LaneWorkup, SaturationAboveTwoPercentIsFlagged) {
  // One lane whose window is columns 35-64 over 50 rows: 1500 pixels, 30 of them 2 %.
  for (const int saturated : {30, 31}) {
    const HeldImage image = imageOf(100, 50, [&](int x, int y) {
      // Numbers the window's pixels row by row from row 20, column 35, so the first 30 fill row 20
      // and the 31st starts row 21. The column test on the next line is needed because pixels
      // outside the window can get small indices too: x = 5, y = 21 also gives 0.
      const int index = (y - 20) * 30 + (x - 35);
      // Alternates pure white and pure black, so both ends of the grey range must count as
      // saturated to reach the expected fraction.
      if (x >= 35 && x < 65 && index >= 0 && index < saturated) return index % 2 == 0 ? 1.0 : 0.0;
      return y >= 20 && y < 30 ? 0.6 : 0.2;
    });
    const LaneWorkup w = laneWorkUp(&image, {{"polarity", "light"}, {"lanes", 1}, {"laneWidth", 0.3}, {"rois", {roi("r", 0, 1)}}}, Language::Zh);
    const Band& b = w.result.bands.front();
    EXPECT_EQ(b.column0, 35);
    EXPECT_EQ(b.column1, 65);
    EXPECT_TRUE(b.detected);
    EXPECT_EQ(b.saturated, saturated / 1500.0);
    // 30 / 1500 is exactly 2 % and passes; 31 / 1500, about 2.07 %, is the first count over the
    // limit.
    const bool flagged = saturated == 31;
    EXPECT_EQ(w.bands.rows.front()["status"], flagged ? "含饱和像素" : "");
    EXPECT_EQ(w.result.notes, flagged ? std::vector<std::string>{"有 1 个条带含饱和像素（超过 2%），饱和的条带定量偏低，不宜用于比较"}
                                      : std::vector<std::string>{});
  }
}

TEST(LaneWorkup, BlotFileGivesItsBandsTable) {
  const auto bytes = test_support::readBytes(std::filesystem::path(TSY_LANES_DIR) / "test-inputs" / "blot16-deflate-predictor.tif");
  const HeldImage image = loadHeldImage("blot.tif", bytes, {});
  // Two labels for four lanes: the remaining lanes are expected to get empty ones.
  const json spec = {{"source", image.sha256}, {"polarity", "light"}, {"lanes", 4}, {"laneWidth", 0.5},
                     {"labels", json::array({"对照", "a"})}, {"rois", {roi("条带 1", 0, 1)}}};
  const LaneWorkup w = laneWorkUp(&image, spec, Language::Zh);
  EXPECT_EQ(w.bands.id, "bands");
  EXPECT_EQ(w.bands.title, "条带定量");
  std::vector<std::string> columns;
  // Flattens key, label and digits into one string per column, with "-" where no number of digits
  // is set.
  for (const TableColumn& c : w.bands.columns) columns.push_back(c.key + ":" + c.label + ":" + (c.digits ? std::to_string(*c.digits) : "-"));
  EXPECT_EQ(columns, (std::vector<std::string>{"roi:条带:-", "lane:泳道:0", "label:标签:-", "volume:体积:3", "limit:检出限:3",
                                               "relative:相对值:3", "status:状态:-"}));
  // Cells are rounded to four decimals: the raw volume 80 x 6553 / 65535 = 7.99939 becomes 7.9994,
  // and the 1e-9 limit becomes 0. Ratios use unrounded volumes: 64 / 7.99939 gives 8.0006.
  const std::vector<json> rows = {
      {{"roi", "条带 1"}, {"lane", 1}, {"label", "对照"}, {"volume", 7.9994}, {"limit", 0.0}, {"relative", 1.0}, {"status", ""}},
      {{"roi", "条带 1"}, {"lane", 2}, {"label", "a"}, {"volume", 15.9988}, {"limit", 0.0}, {"relative", 2.0}, {"status", ""}},
      {{"roi", "条带 1"}, {"lane", 3}, {"label", ""}, {"volume", 0.0}, {"limit", 0.0}, {"relative", 0.0}, {"status", "未测出"}},
      {{"roi", "条带 1"}, {"lane", 4}, {"label", ""}, {"volume", 64.0}, {"limit", 0.0}, {"relative", 8.0006}, {"status", "含饱和像素"}},
  };
  EXPECT_EQ(w.bands.rows, rows);
  EXPECT_EQ(w.result.bands[0].limit, 1e-9);
  // Greys are stored as float, so the expected value takes the same path through float before the
  // subtraction in double; subtracting the plain quotients would differ by more than
  // EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(w.result.bands[0].volume, 80 * (static_cast<double>(static_cast<float>(19660 / 65535.0)) -
                                                   static_cast<double>(static_cast<float>(13107 / 65535.0))));
  EXPECT_EQ(w.result.bands[3].saturated, 0.25);
  EXPECT_EQ(w.result.notes, std::vector<std::string>{"有 1 个条带含饱和像素（超过 2%），饱和的条带定量偏低，不宜用于比较"});
  EXPECT_EQ(w.bands.note, "体积 = 泳道内沿迁移方向的信号（灰度，0–1）减去基线后求和 × 测量宽度。基线：区域上下两端的连线。"
                          "低于检出限（基线噪声的 3 倍）的条带标为未测出，不给比值。相对值以第 1 道为 1。");

  const LaneWorkup en = laneWorkUp(&image, spec, Language::En);
  EXPECT_EQ(en.bands.title, "Band quantification");
  EXPECT_EQ(en.bands.rows[2]["status"], "Not detected");
  EXPECT_EQ(en.bands.rows[3]["status"], "Contains saturated pixels");
}

TEST(LaneWorkup, CheckCodeFollowsSettingsNotTheLog) {
  const HeldImage image = imageOf(60, 30, [](int, int y) { return y > 10 && y < 15 ? 0.8 : 0.2; });
  const json base = {{"source", kSha}, {"lanes", 2}, {"rois", {{{"name", "条带 1"}}}}};
  const std::string code = laneWorkUp(&image, base, Language::Zh).checkCode;
  // The settings as they enter the code: keys in alphabetical order, defaults filled in, labels
  // padded to the lane count and no log. Polarity stays "auto" rather than the decision taken for
  // this image. A changed default or number format alters this text and with it the check code.
  const std::string canonical =
      "{\"baseline\":\"ends\",\"control\":-1,\"labels\":[\"\",\"\"],\"laneWidth\":0.7,\"lanes\":2,\"polarity\":\"auto\","
      "\"reference\":0,\"rois\":[{\"h\":0.12,\"name\":\"条带 1\",\"w\":0.92,\"x\":0.04,\"y\":0.4}],\"source\":\"" + kSha + "\"}";
  // NUL bytes separate the four parts. They are appended as characters because a string literal
  // would end at its first NUL when converted to std::string.
  EXPECT_EQ(code, codeFromText(std::string("tsy-lanes/1.0") + '\0' + "0.1.0" + '\0' + kSha + '\0' + canonical));

  json logged = base;
  logged["log"] = {{{"at", "2026-01-01T00:00:00.000Z"}, {"text", "泳道数：2"}}};
  // The language differs here as well as the log, so neither may enter the code.
  EXPECT_EQ(laneWorkUp(&image, logged, Language::En).checkCode, code);
  // Changes one setting at a time, each to a value other than its base or default, so an unchanged
  // code would mean that the setting is left out.
  for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{{"lanes", 3},
                                                                           {"laneWidth", 0.8},
                                                                           {"polarity", "dark"},
                                                                           {"baseline", "none"},
                                                                           {"reference", 1},
                                                                           {"labels", {"WT"}},
                                                                           {"rois", {{{"name", "内参"}}}}}) {
    json changed = base;
    changed[key] = value;
    EXPECT_NE(laneWorkUp(&image, changed, Language::Zh).checkCode, code) << key;
  }
}

TEST(LaneWorkup, AutomaticPolarityAndRegion) {
  // A light background with a dark row of bands in rows 40-49.
  const HeldImage light = imageOf(200, 100, [](int x, int y) { return y >= 40 && y < 50 && x > 20 && x < 180 ? 0.2 : 0.9; });
  EXPECT_TRUE(automaticDark(light));
  const LaneWorkup w = laneWorkUp(&light, {{"source", kSha}}, Language::Zh);
  EXPECT_TRUE(w.result.dark);
  // The spec named no region, so the one found automatically must be written back to the returned
  // spec.
  ASSERT_EQ(w.spec.rois.size(), 1u);
  const LaneRegion& r = w.spec.rois.front();
  EXPECT_EQ(r.name, "条带 1");
  EXPECT_EQ(r.x, 0.04);
  EXPECT_EQ(r.y, 0.31);  // rows 40-49 less a margin of round(0.9 x 10) = 9
  EXPECT_EQ(r.w, 0.92);
  // The 10 band rows plus a margin of 9 on both sides make 28 of 100 rows.
  EXPECT_EQ(r.h, 0.28);
  EXPECT_TRUE(w.result.bands.front().detected);
  // An explicit polarity wins over the automatic decision, which for this image would be to
  // invert.
  EXPECT_EQ(laneWorkUp(&light, {{"polarity", "light"}, {"rois", {roi("r", 0, 1)}}}, Language::Zh).result.dark, false);

  const HeldImage dark = imageOf(200, 100, [](int, int y) { return y >= 60 && y < 64 ? 0.9 : 0.05; });
  EXPECT_FALSE(automaticDark(dark));
  const LaneSpec suggestion = suggestedSpec(dark);
  EXPECT_EQ(suggestion.source, kSha);
  // The suggestion leaves the polarity on automatic instead of fixing the decision made for this
  // image.
  EXPECT_EQ(suggestion.polarity, Polarity::automatic);
  EXPECT_EQ(suggestion.lanes, 6);
  EXPECT_EQ(suggestion.labels, std::vector<std::string>(6));
  ASSERT_EQ(suggestion.rois.size(), 1u);
  EXPECT_EQ(suggestion.rois[0].y, 0.56);  // rows 60-63 less the minimum margin of 4
  // 4 band rows plus 4 on each side make 12 of 100 rows.
  EXPECT_EQ(suggestion.rois[0].h, 0.12);
}

TEST(LaneWorkup, FailsWithoutAMeasurableImageOrWindow) {
  EXPECT_EQ(messageOf([] { laneWorkUp(nullptr, json::object(), Language::Zh); }), kImageMissing);
  HeldImage refused = imageOf(40, 20, [](int, int) { return 0.5; });
  refused.refused = "这张图和本机导出过的一张模拟图一样（按图像指纹比对），没有可以测量的实验信号。";
  // The refusal text must reach the caller unchanged, and it comes up even though the spec is
  // empty.
  EXPECT_EQ(messageOf([&] { laneWorkUp(&refused, json::object(), Language::Zh); }), *refused.refused);

  const HeldImage image = imageOf(100, 100, [](int, int) { return 0.5; });
  const std::string outside = "区域超出图片范围，没法定量：请把区域移回图里";
  struct Case {
    json spec;
    std::string message;
  };
  // A box needs at least 6 rows and each lane at least one column inside the image. A short box
  // may be enlarged, but not past the bottom edge: from y 0.98 just rows 98 and 99 remain, while
  // 0.94 leaves rows 94 to 99.
  const std::vector<Case> cases = {
      {{{"lanes", 24}, {"rois", {{{"x", 0.99}}}}}, outside},                   // lanes past the right edge
      {{{"rois", {{{"y", 0.98}}}}}, outside},                                  // 2 rows left below the top
      {{{"rois", {{{"y", 1}}}}}, outside},
      {{{"rois", {{{"y", 0.94}}}}}, "(no failure)"},                           // exactly 6 rows left
      {{{"lanes", 1}, {"rois", {{{"x", 0.99}}}}}, "(no failure)"},             // window clipped to column 99
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf([&] { laneWorkUp(&image, c.spec, Language::Zh); }), c.message) << c.spec;
  const LaneWorkup clipped = laneWorkUp(&image, {{"lanes", 1}, {"rois", {{{"x", 0.99}}}}}, Language::Zh);
  // column1 is past the end, so 100 means that the window stops at column 99, the last one in the
  // image.
  EXPECT_EQ(clipped.result.bands[0].column1, 100);
}

}  // namespace
}  // namespace tsy::measured
