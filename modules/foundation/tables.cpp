/*
 * Measures the generated field and lays the results out as two tables, one of spots and one of the
 * whole field. Spot sums use the true background layer kept by the generator, not an estimate from
 * the pixels around a spot. Labels are chosen by language, while row keys stay the same in both.
 */
#include "modules/foundation/tables.h"

#include <cmath>

#include "engine/text/number_parse.h"
#include "engine/text/number_text.h"

namespace tsy::foundation {

using nlohmann::json;

namespace {

// Rounds through the printed text, so the stored number is the one that fixedText shows. The text
// must parse back to a number, because the result is dereferenced directly.
double roundTo(double v, int digits) { return *parseNumberText(fixedText(v, digits)); }

// Sums of field and background over the pixels whose centre lies within 2 sigma of the spot.
json spotRow(const FoundationData& data, const Spot& spot, int number) {
  const double radius = 2 * spot.sigma;
  // The box around the disc is clipped to the field, so a spot near an edge is summed over fewer
  // pixels.
  const int c0 = std::max(0, static_cast<int>(std::floor(spot.x - radius)));
  const int c1 = std::min(data.width - 1, static_cast<int>(std::ceil(spot.x + radius)));
  const int r0 = std::max(0, static_cast<int>(std::floor(spot.y - radius)));
  const int r1 = std::min(data.height - 1, static_cast<int>(std::ceil(spot.y + radius)));
  int pixels = 0;
  double total = 0;
  double background = 0;
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const double dx = c - spot.x;
      const double dy = r - spot.y;
      // Pixels exactly on the rim count: with sigma 2.5 the radius is 5, so an offset of (3, 4) is
      // in and (4, 4) is out.
      if (dx * dx + dy * dy > radius * radius) continue;
      const std::size_t i = static_cast<std::size_t>(r) * data.width + c;
      ++pixels;
      total += data.field[i];
      background += data.background[i];
    }
  }
  // "radius" holds sigma, as its column title says, not the 2 sigma radius of the disc. Values are
  // left unrounded here.
  return {{"id", number},  {"x", spot.x},         {"y", spot.y},  {"radius", spot.sigma}, {"peak", spot.peak},
          {"pixels", pixels}, {"total", total}, {"net", total - background}};
}

ResultTable spotTable(const FoundationData& data, Language lang) {
  const auto w = [&](const char* zh, const char* en) { return std::string(lang == Language::En ? en : zh); };
  ResultTable t;
  t.id = "spots";
  t.title = w("光斑读数", "Spot readouts");
  t.note = w("ROI 为以光斑中心为圆心、半径 2σ 的圆形积分区域（a.u.）。",
             "The ROI is the disc of radius 2σ around the spot centre, integrated (a.u.).");
  // The first entry of each column must match a key written by spotRow.
  t.columns = {{"id", w("编号", "No."), {}, 0},
               {"x", "x", "px", 1},
               {"y", "y", "px", 1},
               {"radius", "σ", "px", 2},
               {"peak", w("设定峰值", "Set peak"), {}, 3},
               {"pixels", w("ROI 像素数", "ROI pixels"), {}, 0},
               {"total", w("ROI 积分", "ROI integral"), {}, 2},
               {"net", w("扣背景后", "Background-subtracted"), {}, 2}};
  for (std::size_t k = 0; k < data.spots.size(); ++k) t.rows.push_back(spotRow(data, data.spots[k], static_cast<int>(k + 1)));
  return t;
}

ResultTable fieldTable(const FoundationData& data, Language lang) {
  const auto w = [&](const char* zh, const char* en) { return std::string(lang == Language::En ? en : zh); };
  const std::vector<float>& f = data.field;
  // Starting from the first pixel keeps an invented 0 out of the minimum; an empty field reports 0
  // throughout.
  double lo = f.empty() ? 0 : f[0];
  double hi = lo;
  double sum = 0;
  std::size_t saturated = 0;
  for (float v : f) {
    lo = std::min(lo, static_cast<double>(v));
    hi = std::max(hi, static_cast<double>(v));
    sum += v;
    // The renderer's toneIndex uses the same threshold: from 1 upwards it returns the top tone
    // step.
    if (v >= 1) ++saturated;
  }
  const double n = static_cast<double>(f.size());
  const double mean = f.empty() ? 0 : sum / n;
  double squares = 0;
  // A second pass is needed because the deviations are taken from the finished mean.
  for (float v : f) squares += (v - mean) * (v - mean);
  const double sd = f.empty() ? 0 : std::sqrt(squares / n);  // population standard deviation
  const double share = f.empty() ? 0 : static_cast<double>(saturated) / n;

  ResultTable t;
  t.id = "field";
  t.title = w("数值层统计", "Numeric layer statistics");
  t.columns = {{"name", w("项", "Item"), {}, {}}, {"value", w("值", "Value"), {}, {}}};
  // One column mixes whole pixel counts with fractions, so the rounding is done per row: 1966
  // saturated pixels of 196,608 read as 0.01.
  t.rows = {{{"name", w("宽 (px)", "Width (px)")}, {"value", data.width}},
            {{"name", w("高 (px)", "Height (px)")}, {"value", data.height}},
            {{"name", w("最小值", "Minimum")}, {"value", roundTo(lo, 4)}},
            {{"name", w("最大值", "Maximum")}, {"value", roundTo(hi, 4)}},
            {{"name", w("均值", "Mean")}, {"value", roundTo(mean, 4)}},
            {{"name", w("标准差", "SD")}, {"value", roundTo(sd, 4)}},
            {{"name", w("饱和像素占比（≥ 1）", "Saturated pixel share (≥ 1)")}, {"value", roundTo(share, 4)}}};
  return t;
}

}  // namespace

std::vector<ResultTable> tables(const FoundationData& data, Language lang) {
  // Callers pick tables by position, as the tests do with 0 for spots and 1 for the field, so the
  // order matters.
  return {spotTable(data, lang), fieldTable(data, lang)};
}

}  // namespace tsy::foundation
