#include "modules/foundation/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/random/dmath.h"
#include "engine/text/number_text.h"
#include "render/scene/large_buffer.h"

namespace tsy::foundation {

using nlohmann::json;

namespace {

constexpr int kToneSteps = 4096;


// Five colour stops per palette, spread evenly over [0, 1].
std::array<std::array<double, 3>, 5> paletteStops(const std::string& palette) {
  if (palette == "ice") return {{{0, 0, 0.05}, {0.05, 0.15, 0.5}, {0.1, 0.5, 0.8}, {0.5, 0.85, 0.95}, {1, 1, 1}}};
  if (palette == "rainbow") return {{{0.1, 0, 0.4}, {0, 0.3, 1}, {0, 0.8, 0.5}, {0.95, 0.9, 0}, {1, 0.1, 0}}};
  return {{{0, 0, 0}, {0.45, 0, 0.1}, {0.9, 0.2, 0}, {1, 0.7, 0.1}, {1, 1, 0.85}}};
}

// The grey and pseudocolour palettes, kToneSteps + 1 colours of three floats each.
struct ToneTables {
  std::vector<float> grey;
  std::vector<float> pseudo;
};

ToneTables toneTables(double gamma, bool invert, const std::string& palette) {
  const auto stops = paletteStops(palette);
  ToneTables t;
  t.grey.resize(3 * (kToneSteps + 1));
  t.pseudo.resize(3 * (kToneSteps + 1));
  for (int i = 0; i <= kToneSteps; ++i) {
    const double tone = dmath::pow(static_cast<double>(i) / kToneSteps, 1 / gamma);
    const auto grey = static_cast<float>(invert ? 1 - tone : tone);
    // Pseudocolour follows the uninverted tone.
    const double pos = std::clamp(tone, 0.0, 1.0) * 4;
    const int segment = std::min(3, static_cast<int>(std::floor(pos)));
    const double frac = pos - segment;
    for (int ch = 0; ch < 3; ++ch) {
      const double a = stops[segment][ch];
      const double b = stops[segment + 1][ch];
      t.grey[3 * i + ch] = grey;
      t.pseudo[3 * i + ch] = static_cast<float>(a + (b - a) * frac);
    }
  }
  return t;
}

int toneIndex(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return kToneSteps;
  // roundHalfUp(v * kToneSteps) for a product in (0, kToneSteps), without its general-case
  // branches: truncation is the floor here, and a fraction of one half rounds up.
  const double x = v * kToneSteps;
  const int whole = static_cast<int>(x);
  return whole + (x - whole >= 0.5 ? 1 : 0);
}

// Where output pixel j of outSize samples the input: the two neighbours and the weight of
// the second.
struct Tap {
  int near = 0;
  int far = 0;
  double weight = 0;
};

std::vector<Tap> taps(int inSize, int outSize) {
  std::vector<Tap> out(static_cast<std::size_t>(outSize));
  for (int j = 0; j < outSize; ++j) {
    const double s = std::clamp((j + 0.5) * inSize / outSize - 0.5, 0.0, static_cast<double>(inSize - 1));
    Tap& t = out[static_cast<std::size_t>(j)];
    t.near = static_cast<int>(s);
    t.far = std::min(t.near + 1, inSize - 1);
    t.weight = s - t.near;
  }
  return out;
}

// Bilinear resampling of the field to outW x outH, as tone-table indices. The column taps
// are worked out once, not once per row.
std::shared_ptr<const std::vector<std::uint16_t>> resampledIndices(const FoundationData& data, int outW, int outH) {
  static_assert(kToneSteps <= 0xFFFF);
  const int w = data.width;
  const std::vector<Tap> columns = taps(w, outW);
  const std::vector<Tap> rows = taps(data.height, outH);
  auto out = std::make_shared<std::vector<std::uint16_t>>(
      largeZeroedVector<std::uint16_t>(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH)));
  std::uint16_t* dst = out->data();
  if (outW == w && outH == data.height) {
    // Every tap has weight 0: the blend below gives each (finite) value back unchanged.
    for (const float v : data.field) *dst++ = static_cast<std::uint16_t>(toneIndex(v));
    return out;
  }
  // Along rows first, then between rows. Enlarging, consecutive output rows read the same
  // two field rows, so each field row is resampled along once and kept while it is needed.
  const auto along = [&](int fieldRow, std::vector<double>& line) {
    const float* in = data.field.data() + static_cast<std::size_t>(fieldRow) * w;
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const double fx = columns[j].weight;
      line[j] = (1 - fx) * static_cast<double>(in[columns[j].near]) + fx * static_cast<double>(in[columns[j].far]);
    }
  };
  std::vector<double> upper(columns.size()), lower(columns.size());
  int upperRow = -1, lowerRow = -1;
  for (const Tap& row : rows) {
    if (row.near == lowerRow) {
      std::swap(upper, lower);
      std::swap(upperRow, lowerRow);
    }
    if (row.near != upperRow) along(upperRow = row.near, upper);
    if (row.far != lowerRow) along(lowerRow = row.far, lower);
    const double fy = row.weight;
    for (std::size_t j = 0; j < columns.size(); ++j) {
      *dst++ = static_cast<std::uint16_t>(toneIndex((1 - fy) * upper[j] + fy * lower[j]));
    }
  }
  return out;
}

struct Readout {
  std::string title;
  std::string fwhm;
  double barPixels = 0;
  std::string barLabel;
};

Readout readout(const FoundationData& data, TextLabeller& text) {
  double meanSigma = 0;
  for (const Spot& s : data.spots) meanSigma += s.sigma;
  if (!data.spots.empty()) meanSigma /= static_cast<double>(data.spots.size());
  const double fwhmPx = 2.35482 * meanSigma;
  const double fwhmUm = fwhmPx * 0.1;  // 0.1 um per pixel
  const double barUm = data.width >= 200 ? 5 : 2;

  Readout r;
  r.title = text.t("PSF 微球校准靶", "PSF Bead Calibration Target");
  const std::string label = text.t("横向 FWHM", "Lateral FWHM");
  r.fwhm = data.spots.empty() ? label + " — (0 spots)"
                              : label + " " + fixedText(fwhmUm, 2) + " µm (" + fixedText(fwhmPx, 1) + " px)";
  r.barPixels = barUm / 0.1;
  r.barLabel = numberText(barUm) + " µm";
  return r;
}

VectorPanel panel(const FoundationData& data, std::string id, std::string title, IndexedPixels pixels, int outW,
                  int outH, std::optional<ImageSource> source, const Readout& r, const std::string& crossColour) {
  const double W = data.width;
  const double H = data.height;
  const double L = r.barPixels;
  VectorPanel p;
  p.id = std::move(id);
  p.title = std::move(title);
  p.width = W;
  p.height = H;
  p.plot = {0, 0, W, H};
  p.items.push_back(ImagePrimitive{0, 0, W, H, outW, outH, {}, false, std::move(source), std::move(pixels)});
  p.items.push_back(RectPrimitive{4, 4, std::min(W - 8, 148.0), 24, "rgba(9,15,29,0.72)", "rgba(148,163,184,0.45)", 0.6});
  p.items.push_back(TextPrimitive{8, 11, r.title, 6.8, TextAnchor::Start, TextBaseline::Alphabetic, "#38bdf8", 700, {}});
  p.items.push_back(TextPrimitive{8, 21, r.fwhm, 6.4, TextAnchor::Start, TextBaseline::Alphabetic, "#f8fafc", 600, {}});
  p.items.push_back(RectPrimitive{W - L - 12, H - 20, L + 8, 16, "rgba(9,15,29,0.68)", {}, 1});
  p.items.push_back(LinePrimitive{W - L - 8, H - 7, W - 8, H - 7, "#ffffff", 1.8, {}});
  p.items.push_back(
      TextPrimitive{W - 8 - L / 2, H - 14, r.barLabel, 6.6, TextAnchor::Middle, TextBaseline::Alphabetic, "#ffffff", 700, {}});
  if (!data.spots.empty()) {
    const Spot& s = data.spots.front();
    const double radius = std::max(2.5, 1.17741 * s.sigma);
    p.items.push_back(CirclePrimitive{s.x, s.y, radius, {}, crossColour, 0.85});
    p.items.push_back(LinePrimitive{s.x, s.y - radius - 2.5, s.x, s.y - radius, crossColour, 0.85, {}});
    p.items.push_back(LinePrimitive{s.x, s.y + radius, s.x, s.y + radius + 2.5, crossColour, 0.85, {}});
    p.items.push_back(LinePrimitive{s.x - radius - 2.5, s.y, s.x - radius, s.y, crossColour, 0.85, {}});
    p.items.push_back(LinePrimitive{s.x + radius, s.y, s.x + radius + 2.5, s.y, crossColour, 0.85, {}});
  }
  return p;
}

}  // namespace

RenderResult render(const FoundationData& data, const json& style, RenderContext& context) {
  const bool invert = style.value("invert", false);
  const bool pseudo = style.value("pseudo", true);
  const ToneTables tables = toneTables(style.value("gamma", 1.0), invert, style.value("palette", "fire"));
  const int outW = std::max(1, static_cast<int>(roundHalfUp(data.width * context.scale)));
  const int outH = std::max(1, static_cast<int>(roundHalfUp(data.height * context.scale)));
  // Both panels show one index plane, each through its own palette.
  const auto indices = resampledIndices(data, outW, outH);
  const Readout r = readout(data, context.text);

  // The field at its own size, for the SVG to enlarge, when the drawing scale enlarges it.
  const bool enlarged = outW != data.width || outH != data.height;
  const auto own = enlarged ? resampledIndices(data, data.width, data.height) : nullptr;
  const auto sourceOf = [&](const std::vector<float>& palette) -> std::optional<ImageSource> {
    if (!enlarged) return std::nullopt;
    return ImageSource{data.width, data.height, {}, IndexedPixels{own, palette}};
  };

  RenderResult result;
  const std::string greyTitle = invert ? context.text.t("灰度（反相）", "Grayscale (inverted)") : context.text.t("灰度", "Grayscale");
  result.panels.push_back(panel(data, "grey", greyTitle, IndexedPixels{indices, tables.grey}, outW, outH,
                                sourceOf(tables.grey), r, invert ? "#0284c7" : "#38bdf8"));
  if (pseudo) {
    result.panels.push_back(panel(data, "pseudo", context.text.t("伪彩", "Pseudocolor"), IndexedPixels{indices, tables.pseudo},
                                  outW, outH, sourceOf(tables.pseudo), r, "#22d3ee"));
  }
  return result;
}

}  // namespace tsy::foundation
