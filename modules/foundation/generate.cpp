/*
 * Turns normalised parameters and a random stream into the field and its separate background.
 * Spots, background and grain draw from separately named streams, so changing one component leaves
 * the draws of the others alone. The background is built first and copied into the field, then the
 * spots are added, and the grain comes last because its clamp at zero must act on the finished
 * sum.
 */
#include "modules/foundation/generate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/random/dmath.h"

namespace tsy::foundation {

using nlohmann::json;

namespace {

struct FieldSize {
  int width;
  int height;
};

// Any option other than "s" or "l" gives the medium size.
FieldSize sizeOf(const std::string& option) {
  if (option == "s") return {384, 288};
  if (option == "l") return {768, 576};
  return {512, 384};
}

// Row-major background level; x^2 below is written x * x and sums run left to right.
std::vector<float> makeBackground(int w, int h, double level, double unevenness, RandomGenerator g) {
  // The five draws must stay in this order, since each takes the next values of the stream and a
  // swap would change the background for every seed.
  const double p = g.range(-1, 1);
  const double q = g.range(-1, 1);
  const double cx = g.range(0.2, 0.8) * w;
  const double cy = g.range(0.2, 0.8) * h;
  const double s = g.range(0.35, 0.6) * w;
  const double k = 1 / (2 * s * s);
  std::vector<double> gx(static_cast<std::size_t>(w));
  std::vector<double> gy(static_cast<std::size_t>(h));
  // The hump is a product of a column and a row factor, so a 512 x 384 field needs 896
  // exponentials rather than 196,608.
  for (int c = 0; c < w; ++c) gx[c] = dmath::exp(-((c - cx) * (c - cx)) * k);
  for (int r = 0; r < h; ++r) gy[r] = dmath::exp(-((r - cy) * (r - cy)) * k);
  // At least 1, so a field one pixel wide or high does not divide by zero.
  const double wSpan = std::max(w - 1, 1);
  const double hSpan = std::max(h - 1, 1);

  std::vector<float> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // The tilt stays within ±0.6 and the hump within ±0.4, so at unevenness 1 the factor on the
      // level runs between 0 and 2.
      const double tilt = 0.6 * (p * (c / wSpan - 0.5) + q * (r / hSpan - 0.5));
      const double hump = 0.8 * (gy[r] * gx[c] - 0.5);
      out[static_cast<std::size_t>(r) * w + c] = static_cast<float>(level * std::max(0.0, 1 + unevenness * (tilt + hump)));
    }
  }
  return out;
}

void addSpot(std::vector<float>& field, int w, int h, const Spot& spot) {
  // The spot is cut to a box reaching 4 sigma, where the Gaussian has fallen to e^-8, about 0.0003
  // of its peak.
  const double t = std::ceil(4 * spot.sigma);
  const int c0 = std::max(0, static_cast<int>(std::floor(spot.x - t)));
  const int c1 = std::min(w - 1, static_cast<int>(std::ceil(spot.x + t)));
  const int r0 = std::max(0, static_cast<int>(std::floor(spot.y - t)));
  const int r1 = std::min(h - 1, static_cast<int>(std::ceil(spot.y + t)));
  // A box wholly outside the field would give the vector below a size of zero or less.
  if (c0 > c1 || r0 > r1) return;
  const double twoSigma2 = 2 * (spot.sigma * spot.sigma);
  std::vector<double> ex(static_cast<std::size_t>(c1 - c0 + 1));
  for (int c = c0; c <= c1; ++c) ex[c - c0] = dmath::exp(-((c - spot.x) * (c - spot.x)) / twoSigma2);
  for (int r = r0; r <= r1; ++r) {
    const double ey = dmath::exp(-((r - spot.y) * (r - spot.y)) / twoSigma2);
    float* row = field.data() + static_cast<std::size_t>(r) * w;
    // Each sum is rounded back to float, so adding overlapping spots in another order can change
    // the last bits.
    for (int c = c0; c <= c1; ++c) row[c] = static_cast<float>(row[c] + spot.peak * ey * ex[c - c0]);
  }
}

// The grain's normal draws depend on the seed and the field size only, not on the spots and
// levels that a slider moves; the last field's draws are kept per thread and used again.
const std::vector<double>& grainDraws(const RandomStream& stream, std::size_t count) {
  thread_local struct {
    std::string key;
    std::vector<double> draws;
  } last;
  std::string key = stream.seedCode() + '\n' + stream.moduleId() + '\n' + stream.algoVersion() + '\n' + std::to_string(count);
  if (key != last.key) {
    // The key is cleared before the draws are overwritten, so an exception midway cannot leave a
    // key that matches half-filled draws. The returned reference holds until this thread asks for
    // another key.
    last.key.clear();
    last.draws.resize(count);
    RandomGenerator g = stream.stream({"grain"});
    for (double& d : last.draws) d = g.normal();
    last.key = std::move(key);
  }
  return last.draws;
}

}  // namespace

std::shared_ptr<const FoundationData> generate(const json& params, const RandomStream& stream) {
  auto data = std::make_shared<FoundationData>();
  const FieldSize size = sizeOf(params.value("size", "m"));
  const int w = size.width;
  const int h = size.height;
  data->width = w;
  data->height = h;

  const int spotCount = params.value("spots", 0);
  const double intensity = params.value("intensity", 0.0);
  const double variation = params.value("variation", 0.0);
  // The size is a percentage of the width and serves as sigma: 4 on a 512 px field gives 20.48 px.
  const double r0 = params.value("spotSize", 0.0) / 100 * w;
  for (int k = 0; k < spotCount; ++k) {
    RandomGenerator g = stream.stream({"spot", k});
    Spot spot;
    spot.x = g.range(0.1, 0.9) * w;
    spot.y = g.range(0.1, 0.9) * h;
    const double u1 = g.normal();
    const double u2 = g.normal();
    // The factor is log-normal and stays positive: variation 0.3 with a draw of 1 gives e^0.15,
    // about 1.16, so 20.48 px becomes 23.8 px. Variation 0 gives the set size.
    spot.sigma = r0 * dmath::exp(0.5 * variation * u1);
    spot.peak = intensity * dmath::exp(0.6 * variation * u2);
    data->spots.push_back(spot);
  }

  data->background = makeBackground(w, h, params.value("background", 0.0), params.value("unevenness", 0.0),
                                    stream.stream({"background"}));
  data->field = data->background;
  for (const Spot& spot : data->spots) addSpot(data->field, w, h, spot);

  const double grain = params.value("grain", 0.0);
  if (grain > 0) {
    const std::vector<double>& draws = grainDraws(stream, data->field.size());
    for (std::size_t i = 0; i < draws.size(); ++i) {
      float& v = data->field[i];
      v = static_cast<float>(std::max(0.0, v + grain * draws[i]));
    }
  }
  return data;
}

std::vector<NumericLayer> numeric(const FoundationData& data) {
  const std::vector<std::int64_t> shape = {data.height, data.width};
  return {NumericLayer{"field", shape, data.field, "a.u."}, NumericLayer{"background", shape, data.background, "a.u."}};
}

}  // namespace tsy::foundation
