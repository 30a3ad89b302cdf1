/*
 * Measures band volumes in the lanes of an imported gel or blot image and prepares the table,
 * notes and check code. laneWorkUp drives it: it normalises the settings, rejects a missing or
 * refused image, finds a region if none is given, then quantifies. For each region boxOf converts
 * fractions to pixel windows and measure turns each window into a profile, baseline, volume and
 * detection limit. Ratios to the reference lane and the loading control follow once each band has
 * been measured. Signal is grey level, inverted for dark bands, so stronger bands give larger
 * volumes under either polarity.
 */
#include "measured/lanes/lane_workup.h"

#include <algorithm>
#include <cmath>

#include "engine/base/failure.h"
#include "engine/core/app_info.h"
#include "engine/provenance/canonical_text.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

// A window the image cannot hold: refused rather than read past the image's edge.
constexpr const char* kOutside = "区域超出图片范围，没法定量：请把区域移回图里";
// With 6 rows, measure takes 2 from each end for the baseline and still has 2 between them.
constexpr int kMinRows = 6;

// Takes a copy because nth_element reorders it. For an even count the lower middle value is the
// largest of the part before `mid`: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5. An empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

bool invertedFor(const HeldImage& image, Polarity polarity) {
  return polarity == Polarity::dark || (polarity == Polarity::automatic && automaticDark(image));
}

// One region's box and lane windows in pixels, clipped to the image.
struct Box {
  int top = 0;
  int rows = 0;
  std::vector<std::pair<int, int>> windows;  // first and past-the-end column of each lane
};

// The box and windows as the rules place them. Rows past the bottom edge and columns past the
// right edge are clipped; a box left with fewer than 6 rows or a lane left without a column is
// refused, since its baseline and noise could not be measured as for any other band.
Box boxOf(const LaneRegion& roi, const LaneSpec& spec, int width, int height) {
  const double W = width;
  const double H = height;
  const int x0 = static_cast<int>(roundHalfUp(roi.x * W));
  const int y0 = static_cast<int>(roundHalfUp(roi.y * H));
  // At least two pixels for each lane, even when the region is drawn narrower: 24 lanes need 48.
  const double boxWidth = std::max(2.0 * spec.lanes, roundHalfUp(roi.w * W));
  // Raises a shallow region to 6 rows, which may run past the bottom edge; the clipping below then
  // exposes that. Starting 3 rows above the edge gives wanted = 6 but rows = 3, and the region is
  // refused.
  const int wanted = std::max(kMinRows, std::min(height - y0, static_cast<int>(roundHalfUp(roi.h * H))));
  Box box;
  box.top = y0;
  box.rows = std::min(wanted, height - y0);
  if (y0 < 0 || box.rows < kMinRows) throw Failure(kOutside);
  // Example: an image 1000 wide with x = 0.04, w = 0.92, 6 lanes and laneWidth 0.7 has x0 = 40 and
  // a pitch of 153.33. Lane 1 is centred at 116.67 with half width 53.67, so its window is columns
  // 63 to 169.
  const double pitch = boxWidth / spec.lanes;
  for (int i = 0; i < spec.lanes; ++i) {
    const double centre = x0 + (i + 0.5) * pitch;
    const double half = std::max(1.0, pitch * spec.laneWidth / 2);
    const double c0 = std::max(0.0, roundHalfUp(centre - half));
    // Asks for at least one column, then clips to the right edge. A lane that starts at or beyond
    // the edge ends up with c1 <= c0 and is refused.
    const double c1 = std::min(W, std::max(c0 + 1, roundHalfUp(centre + half)));
    if (c1 <= c0) throw Failure(kOutside);
    box.windows.emplace_back(static_cast<int>(c0), static_cast<int>(c1));
  }
  return box;
}

// Relies on a box from boxOf: windows inside the image, at least one column wide, and no fewer
// than 6 rows.
Band measure(const HeldImage& image, const Box& box, std::size_t region, std::size_t lane, LaneBaseline baseline,
             bool dark) {
  Band band;
  band.region = region;
  band.lane = lane;
  band.column0 = box.windows[lane].first;
  band.column1 = box.windows[lane].second;
  const int d = box.rows;
  const int T = band.column1 - band.column0;
  std::size_t saturated = 0;
  band.profile.resize(static_cast<std::size_t>(d));
  for (int j = 0; j < d; ++j) {
    const float* row = image.grey.data() + static_cast<std::size_t>(box.top + j) * static_cast<std::size_t>(image.width);
    double sum = 0;
    for (int x = band.column0; x < band.column1; ++x) {
      const double g = row[x];
      sum += dark ? 1 - g : g;
      // Tests the raw grey at both ends of the scale, so the result does not depend on polarity.
      if (g <= 0.004 || g >= 0.996) ++saturated;
    }
    // A mean per row, not a sum, so profiles of lanes with different widths compare directly. The
    // width T is multiplied back in for the volume.
    band.profile[static_cast<std::size_t>(j)] = sum / T;
  }
  band.saturated = static_cast<double>(saturated) / (static_cast<double>(d) * T);

  // Rows at each end used for baseline and noise: a sixth of the height, held between 2 and 6. 17
  // rows give 2, 18 give 3, and 36 or more give 6.
  const int k = std::max(2, std::min(6, d / 6));
  const auto top = std::vector<double>(band.profile.begin(), band.profile.begin() + k);
  const auto bottom = std::vector<double>(band.profile.end() - k, band.profile.end());
  switch (baseline) {
    case LaneBaseline::ends: {
      const double mt = median(top);
      const double mb = median(bottom);
      band.baseline.resize(band.profile.size());
      // A straight line from the top median at j = 0 to the bottom median at j = d − 1. With 0.1
      // and 0.2 over 11 rows, row 5 gets 0.15. Medians keep a single odd row from tilting it.
      for (int j = 0; j < d; ++j) band.baseline[static_cast<std::size_t>(j)] = mt + (mb - mt) * j / std::max(1, d - 1);
      break;
    }
    case LaneBaseline::minimum:
      band.baseline.assign(band.profile.size(), *std::min_element(band.profile.begin(), band.profile.end()));
      break;
    case LaneBaseline::none: band.baseline.assign(band.profile.size(), 0.0); break;
  }

  // Noise is taken from the end rows alone, so that the band in the middle does not count as
  // noise. There are 2k residuals, at least 4.
  std::vector<double> residuals;
  for (int j = 0; j < d; ++j) {
    if (j < k || j >= d - k) residuals.push_back(band.profile[static_cast<std::size_t>(j)] - band.baseline[static_cast<std::size_t>(j)]);
  }
  double mean = 0;
  for (const double r : residuals) mean += r;
  mean /= static_cast<double>(residuals.size());
  double squares = 0;
  for (const double r : residuals) squares += (r - mean) * (r - mean);
  const double sigma = std::sqrt(squares / std::max<double>(1, static_cast<double>(residuals.size()) - 1));

  double sum = 0;
  for (std::size_t j = 0; j < band.profile.size(); ++j) sum += band.profile[j] - band.baseline[j];
  band.volume = T * sum;
  // Independent noise summed over d rows grows with the square root of d; T scales it like the
  // volume. With sigma 0.01, 25 rows and 10 columns the limit is 3 × 0.01 × 5 × 10 = 1.5. The
  // small addend keeps the limit above zero, so rounding residue on a flat region is not detected
  // and a detected volume is positive and can serve as a divisor.
  band.limit = 3 * sigma * std::sqrt(static_cast<double>(d)) * T + 1e-9;
  band.detected = band.volume > band.limit;
  return band;
}

std::string lanesText(const std::vector<std::string>& lanes, Language lang) {
  return joinTexts(lanes, lang == Language::En ? ", " : "、");
}

// Four decimals, or nothing for a missing or non-finite value.
json rounded(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return std::stod(fixedText(*value, 4));
}

ResultTable bandsTable(const LaneSpec& spec, const LaneQuantification& q, Language lang) {
  const bool en = lang == Language::En;
  ResultTable t;
  t.id = "bands";
  t.title = en ? "Band quantification" : "条带定量";
  const bool control = spec.control >= 0;
  // Indexes the regions directly, so `control` must be in range, as normalizeLaneSpec leaves it.
  const std::string controlName = control ? spec.rois[static_cast<std::size_t>(spec.control)].name : std::string();
  t.columns = {{"roi", en ? "Band" : "条带", std::nullopt, std::nullopt},
               {"lane", en ? "Lane" : "泳道", std::nullopt, 0},
               {"label", en ? "Label" : "标签", std::nullopt, std::nullopt},
               {"volume", en ? "Volume" : "体积", std::nullopt, 3},
               {"limit", en ? "Detection limit" : "检出限", std::nullopt, 3},
               {"relative", en ? "Relative value" : "相对值", std::nullopt, 3}};
  if (control) {
    t.columns.push_back({"normalized", en ? "Normalised to \"" + controlName + "\"" : "经「" + controlName + "」校正",
                         std::nullopt, 3});
  }
  t.columns.push_back({"status", en ? "Status" : "状态", std::nullopt, std::nullopt});

  for (const Band& b : q.bands) {
    std::string status;
    // Not detected takes precedence over saturation: one status per row.
    if (!b.detected) {
      status = en ? "Not detected" : "未测出";
    } else if (b.saturated > 0.02) {
      status = en ? "Contains saturated pixels" : "含饱和像素";
    }
    json row = {{"roi", spec.rois[b.region].name},
                {"lane", static_cast<int>(b.lane + 1)},
                {"label", b.lane < spec.labels.size() ? spec.labels[b.lane] : std::string()},
                {"volume", rounded(b.volume)},
                {"limit", rounded(b.limit)},
                {"relative", rounded(q.relative[b.region][b.lane])},
                {"status", status}};
    // The cell is added only when quantifyLanes produced normalised values, matching the column
    // added above for a control.
    if (q.normalized) row["normalized"] = rounded((*q.normalized)[b.region][b.lane]);
    t.rows.push_back(std::move(row));
  }

  const std::string reference = std::to_string(spec.reference + 1);
  if (en) {
    // These texts describe the switch in measure; a new baseline kind needs wording here in both
    // languages.
    const char* baseline = spec.baseline == LaneBaseline::ends      ? "the line between the region's top and bottom ends"
                           : spec.baseline == LaneBaseline::minimum ? "the lowest value in the region"
                                                                    : "not subtracted";
    std::string note = "Volume = sum, along the direction of migration within the lane, of signal (" +
                       std::string(q.dark ? "inverted " : "") + "grey level, 0–1) minus baseline, × measurement width. Baseline: " +
                       baseline +
                       ". Bands below the detection limit (3 × baseline noise) are marked as not detected and get no ratio. "
                       "Relative values take lane " +
                       reference + " as 1.";
    if (control) {
      note += " Normalised value = band volume ÷ volume of \"" + controlName + "\" in the same lane, with lane " + reference +
              " set to 1.";
    }
    t.note = note;
  } else {
    const char* baseline = spec.baseline == LaneBaseline::ends      ? "区域上下两端的连线"
                           : spec.baseline == LaneBaseline::minimum ? "区域内的最低值"
                                                                    : "不扣";
    std::string note = "体积 = 泳道内沿迁移方向的信号（" + std::string(q.dark ? "反相后的" : "") +
                       "灰度，0–1）减去基线后求和 × 测量宽度。基线：" + baseline +
                       "。低于检出限（基线噪声的 3 倍）的条带标为未测出，不给比值。相对值以第 " + reference + " 道为 1。";
    if (control) note += "校正值 = 该条带体积 ÷ 同一泳道「" + controlName + "」的体积，再以第 " + reference + " 道为 1。";
    t.note = note;
  }
  return t;
}

}  // namespace

bool automaticDark(const HeldImage& image) {
  const std::size_t pixels = image.grey.size();
  if (pixels == 0) return false;
  // Thins a large image to between 4000 and 7999 samples: a million pixels gives a step of 250.
  // Below 8000 pixels each one is used.
  const std::size_t step = std::max<std::size_t>(1, pixels / 4000);
  std::vector<double> sample;
  sample.reserve(pixels / step + 1);
  for (std::size_t i = 0; i < pixels; i += step) sample.push_back(image.grey[i]);
  // Background usually fills most of an image, so a bright median means the bands are dark.
  return median(std::move(sample)) > 0.5;
}

LaneRegion automaticRegion(const HeldImage& image, bool dark) {
  const int W = image.width;
  const int H = image.height;
  LaneRegion region;
  region.name = "条带 1";
  // Without a complete grey plane the default region is returned instead of reading past its end.
  if (W <= 0 || H <= 0 || image.grey.size() < static_cast<std::size_t>(W) * static_cast<std::size_t>(H)) return region;
  // The row means use the same 4% to 96% of the width that the region will cover, leaving out the
  // side edges.
  const int first = static_cast<int>(std::floor(0.04 * W));
  const int past = std::max(first + 1, std::min(W, static_cast<int>(std::ceil(0.96 * W))));
  std::vector<double> means(static_cast<std::size_t>(H));
  for (int y = 0; y < H; ++y) {
    const float* row = image.grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
    double sum = 0;
    for (int x = first; x < past; ++x) sum += dark ? 1 - static_cast<double>(row[x]) : row[x];
    means[static_cast<std::size_t>(y)] = sum / (past - first);
  }
  const double m = median(means);
  const int p = static_cast<int>(std::max_element(means.begin(), means.end()) - means.begin());
  // The median row stands for background, and the threshold lies a fifth of the way up to the
  // strongest row: 0.1 and 0.6 give 0.2.
  const double t = m + 0.2 * (means[static_cast<std::size_t>(p)] - m);
  // Grows outwards from the strongest row and stops at the first row not above the threshold, so
  // one row of bands is framed. On a flat image it stays a single row.
  int u = p;
  int d = p;
  while (u > 0 && means[static_cast<std::size_t>(u - 1)] > t) --u;
  while (d < H - 1 && means[static_cast<std::size_t>(d + 1)] > t) ++d;
  // Adds background above and below for the baseline: a band 10 rows high gets 9 on each side, 28
  // in total. The minimum is 4, and the image edges may cut it.
  const int margin = std::max(4, static_cast<int>(roundHalfUp(0.9 * (d - u + 1))));
  u = std::max(0, u - margin);
  d = std::min(H - 1, d + margin);
  region.x = 0.04;
  region.y = static_cast<double>(u) / H;
  region.w = 0.92;
  region.h = std::max(0.01, static_cast<double>(d - u + 1) / H);
  return region;
}

LaneSpec suggestedSpec(const HeldImage& image) {
  const LaneRegion r = automaticRegion(image, automaticDark(image));
  // Goes through the normaliser so the remaining fields get the same defaults as a request.
  return normalizeLaneSpec(
      {{"source", image.sha256}, {"rois", json::array({{{"name", r.name}, {"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}})}});
}

LaneQuantification quantifyLanes(const HeldImage& image, const LaneSpec& spec, Language lang) {
  const bool en = lang == Language::En;
  LaneQuantification q;
  q.dark = invertedFor(image, spec.polarity);
  const std::size_t lanes = static_cast<std::size_t>(spec.lanes);
  const std::size_t regions = spec.rois.size();
  for (std::size_t r = 0; r < regions; ++r) {
    // Throws for a region that does not fit, so one bad region fails the whole quantification and
    // no partial result is returned.
    const Box box = boxOf(spec.rois[r], spec, image.width, image.height);
    for (std::size_t i = 0; i < lanes; ++i) q.bands.push_back(measure(image, box, r, i, spec.baseline, q.dark));
  }
  // Bands were appended region by region, lane by lane: with 6 lanes, region 1 and lane 2 are at
  // index 8.
  const auto band = [&](std::size_t r, std::size_t i) -> const Band& { return q.bands[r * lanes + i]; };
  const std::size_t ref = static_cast<std::size_t>(spec.reference);

  bool referenceMissing = false;
  q.relative.assign(regions, std::vector<std::optional<double>>(lanes));
  for (std::size_t r = 0; r < regions; ++r) {
    const Band& reference = band(r, ref);
    if (!reference.detected) referenceMissing = true;
    for (std::size_t i = 0; i < lanes; ++i) {
      if (!reference.detected) continue;
      // An undetected band counts as 0, but an undetected reference leaves the whole row without
      // values, since there is nothing to divide by.
      q.relative[r][i] = band(r, i).detected ? band(r, i).volume / reference.volume : 0.0;
    }
  }

  std::vector<std::string> controlMissing;
  if (spec.control >= 0 && static_cast<std::size_t>(spec.control) < regions) {
    const std::size_t c = static_cast<std::size_t>(spec.control);
    for (std::size_t i = 0; i < lanes; ++i) {
      if (!band(c, i).detected) controlMissing.push_back(std::to_string(i + 1));
    }
    // The control's own row stays empty, as it is not corrected against itself.
    auto& normalized = q.normalized.emplace(regions, std::vector<std::optional<double>>(lanes));
    for (std::size_t r = 0; r < regions; ++r) {
      if (r == c) continue;
      const auto share = [&](std::size_t i) -> std::optional<double> {
        if (!band(c, i).detected) return std::nullopt;
        return band(r, i).detected ? band(r, i).volume / band(c, i).volume : 0.0;
      };
      const std::optional<double> base = share(ref);
      for (std::size_t i = 0; i < lanes; ++i) {
        const std::optional<double> value = share(i);
        // Example: band 6 over control 3 gives 2, and the reference lane's 4 over 4 gives 1, so
        // the value is 2. An undetected band in the reference lane makes the base 0, and the row
        // gets no values.
        if (value && base && *base > 0) normalized[r][i] = *value / *base;
      }
    }
  }

  if (!controlMissing.empty()) {
    q.notes.push_back(en ? "The loading-control band was not detected in lane(s) " + lanesText(controlMissing, lang) +
                               "; no normalised value is given for these lanes"
                         : "内参条带在第 " + lanesText(controlMissing, lang) + " 道没有测出，这些泳道不给校正后的值");
  }
  // The same 2% threshold as the status in bandsTable, and the note's text quotes it; the three
  // must change together.
  const auto saturated = std::count_if(q.bands.begin(), q.bands.end(), [](const Band& b) { return b.saturated > 0.02; });
  if (saturated > 0) {
    const std::string n = std::to_string(saturated);
    q.notes.push_back(en ? n + " band(s) contain saturated pixels (more than 2%); saturated bands are under-quantified and "
                               "should not be used for comparison"
                         : "有 " + n + " 个条带含饱和像素（超过 2%），饱和的条带定量偏低，不宜用于比较");
  }
  if (referenceMissing) {
    const std::string n = std::to_string(ref + 1);
    q.notes.push_back(en ? "A band in the reference lane (lane " + n + ") was not detected; no relative value is given for that row"
                         : "参照泳道（第 " + n + " 道）有条带没有测出，该行不给相对值");
  }
  return q;
}

// The log is not part of the settings, so new log entries leave the code unchanged; another app
// version, image or setting goes into it.
std::string laneCheckCode(const HeldImage& image, const LaneSpec& spec) {
  const std::vector<std::string> parts = {std::string(kAppVersion), image.sha256, canonicalText(settingsJson(spec))};
  return schemeCode(marks::kLaneScheme, parts);
}

LaneWorkup laneWorkUp(const HeldImage* image, const json& specInput, Language lang) {
  LaneWorkup w;
  w.spec = normalizeLaneSpec(specInput);
  if (image == nullptr) throw Failure(kImageMissing);
  if (image->refused) throw Failure(*image->refused);
  w.image = image;
  // Filled in before the check code is made, so the code covers the region really measured.
  // `control` is already -1 here, because it was normalised against an empty region list.
  if (w.spec.rois.empty()) w.spec.rois.push_back(automaticRegion(*image, invertedFor(*image, w.spec.polarity)));
  w.result = quantifyLanes(*image, w.spec, lang);
  w.bands = bandsTable(w.spec, w.result, lang);
  w.checkCode = laneCheckCode(*image, w.spec);
  return w;
}

}  // namespace tsy::measured
