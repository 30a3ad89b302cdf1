/*
 * Checks the calibration pattern from its random draws through to its tables and panels. Each test
 * generates a dataset from schema-normalised parameters and one fixed random stream, then compares
 * the numbers directly or passes the dataset on to the tables or the renderer. Panel contents are
 * addressed by position in the item list, so the order in which the renderer pushes its primitives
 * is part of what is tested. One test pins a hash of the numeric layers, so a change in draw order
 * or rounding shows up there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/catalogue/catalogue.h"
#include "engine/provenance/digests.h"
#include "engine/schema/normalize.h"
#include "modules/foundation/generate.h"
#include "modules/foundation/module.h"
#include "modules/foundation/render.h"
#include "modules/foundation/tables.h"

namespace tsy {
namespace {

using nlohmann::json;
using foundation::FoundationData;

// Fields a test leaves out take the schema defaults, such as six spots; generate's own fallback
// for a missing spot count is 0.
json params(const json& overrides = json::object()) {
  return normalizeRecord(findModuleMeta("foundation")->paramSchema, overrides, json::object()).values;
}
// The style is normalised against the default parameters, even in tests whose dataset was
// generated from overrides.
json style(const json& overrides = json::object()) {
  return normalizeRecord(findModuleMeta("foundation")->styleSchema, overrides, params()).values;
}
// The pinned hash belongs to this seed, module id and algorithm version, the same three values
// that grainDraws puts in its key.
const RandomStream kStream("FD-2026-0001", "foundation", "0.1.0");

// The float RGB an indexed image stands for.
FloatImage floatsOf(const IndexedPixels& pixels) {
  FloatImage rgb;
  for (const std::uint16_t i : *pixels.index) {
    // The palette is a flat float list, so index 2 copies floats 6, 7 and 8.
    rgb.insert(rgb.end(), pixels.palette.begin() + 3 * i, pixels.palette.begin() + 3 * i + 3);
  }
  return rgb;
}

TEST(Foundation, GenerationIsReproducibleAndPinned) {
  const auto a = foundation::generate(params(), kStream);
  // The second call finds the grain draws kept by the first on this thread, so the equality below
  // also covers their reuse.
  const auto b = foundation::generate(params(), kStream);
  EXPECT_EQ(a->field, b->field);
  ASSERT_EQ(a->width, 512);
  ASSERT_EQ(a->height, 384);
  EXPECT_EQ(a->spots.size(), 6u);
  // Any change to these numbers needs a new algorithm version for the module.
  EXPECT_EQ(numericHash(foundation::numeric(*a)), "c0a577a15e31e4d6aee57390cbe0ec8b18a50a2b6a450e6e1360de6ff291f2cb");
}

TEST(Foundation, EachSpotDrawsFromItsOwnStream) {
  // Spot k draws from the stream named by "spot" and k, so a seventh spot must leave the first six
  // where they were.
  const auto six = foundation::generate(params({{"spots", 6}}), kStream);
  const auto seven = foundation::generate(params({{"spots", 7}}), kStream);
  ASSERT_EQ(seven->spots.size(), 7u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(six->spots[k].x, seven->spots[k].x);
    EXPECT_EQ(six->spots[k].sigma, seven->spots[k].sigma);
  }
  // The background has a stream of its own and is stored before spots are added, so the spot count
  // cannot alter it.
  EXPECT_EQ(six->background, seven->background);
}

TEST(Foundation, SpotReadoutsIntegrateTheGaussian) {
  // No grain and a flat background: the net ROI sum of a spot within 2 sigma is
  // peak * 2 pi sigma^2 * (1 - e^-2) up to pixel sampling.
  const auto data = foundation::generate(
      params({{"spots", 1}, {"grain", 0}, {"unevenness", 0}, {"spotSize", 3}, {"variation", 0}}), kStream);
  const ResultTable spots = foundation::tables(*data)[0];
  ASSERT_EQ(spots.rows.size(), 1u);
  const foundation::Spot& s = data->spots[0];
  // With a spot size of 3 % of 512 px and no variation, sigma is 15.36 px and the peak is the
  // default 0.8, so about 1025 is expected. The 2 sigma disc reaches 30.72 px, less than the
  // smallest distance from a spot centre to an edge, so no part of it is cut off.
  const double expected = s.peak * 2 * M_PI * s.sigma * s.sigma * (1 - std::exp(-2.0));
  EXPECT_NEAR(spots.rows[0]["net"].get<double>(), expected, 0.02 * expected);
  // The disc's area is pi * (2 sigma)^2, about 2965 pixels here; the tolerance covers pixels
  // counted whole by their centres.
  EXPECT_NEAR(spots.rows[0]["pixels"].get<double>(), M_PI * 4 * s.sigma * s.sigma, 0.03 * M_PI * 4 * s.sigma * s.sigma);
  EXPECT_EQ(spots.rows[0]["id"], 1);
}

TEST(Foundation, SaturationShowsInTheFieldTable) {
  const auto data = foundation::generate(params({{"intensity", 1.5}, {"spots", 8}}), kStream);
  const ResultTable field = foundation::tables(*data)[1];
  ASSERT_EQ(field.rows.size(), 7u);
  EXPECT_EQ(field.rows[0]["value"], 512);
  EXPECT_EQ(field.rows[6]["name"], "饱和像素占比（≥ 1）");
  EXPECT_GT(field.rows[6]["value"].get<double>(), 0);
  const auto calm = foundation::generate(params({{"intensity", 0.2}}), kStream);
  // The share is rounded to four decimals, so this also holds with up to 9 of the 196,608 pixels
  // at 1 or above.
  EXPECT_EQ(foundation::tables(*calm)[1].rows[6]["value"], 0);
}

std::size_t countKind(const VectorPanel& p, std::string_view kind) {
  std::size_t n = 0;
  for (const Primitive& item : p.items) n += primitiveKind(item) == kind;
  return n;
}

TEST(Foundation, RendersGreyAndPseudoPanels) {
  const auto data = foundation::generate(params(), kStream);
  TextLabeller text;
  RenderContext context{2, text};
  const RenderResult r = foundation::render(*data, style(), context);
  ASSERT_EQ(r.panels.size(), 2u);
  const auto& grey = std::get<VectorPanel>(r.panels[0]);
  EXPECT_EQ(grey.id, "grey");
  EXPECT_EQ(grey.title, "灰度");
  // The panel keeps field units whatever the scale; the factor of 2 enlarges just the image's
  // pixel grid, checked next.
  EXPECT_EQ(grey.width, 512);
  const auto& image = std::get<ImagePrimitive>(grey.items[0]);
  EXPECT_EQ(image.width, 1024);
  EXPECT_EQ(image.height, 768);
  EXPECT_FALSE(image.smooth);
  // Both panels show one index plane through their own palettes.
  const auto& pseudo = std::get<ImagePrimitive>(std::get<VectorPanel>(r.panels[1]).items[0]);
  ASSERT_TRUE(image.indexed && pseudo.indexed);
  // This compares the shared pointers, so two equal but separate copies of the plane would fail.
  EXPECT_EQ(image.indexed->index, pseudo.indexed->index);
  EXPECT_NE(image.indexed->palette, pseudo.indexed->palette);
  // The SVG gets the field at its own size: exactly the pixels of the scale-1 drawing.
  ASSERT_TRUE(image.source.has_value());
  RenderContext unscaled{1, text};
  const RenderResult one = foundation::render(*data, style(), unscaled);
  for (std::size_t panel = 0; panel < 2; ++panel) {
    const auto& at1 = std::get<ImagePrimitive>(std::get<VectorPanel>(one.panels[panel]).items[0]);
    const auto& at2 = std::get<ImagePrimitive>(std::get<VectorPanel>(r.panels[panel]).items[0]);
    EXPECT_FALSE(at1.source.has_value());
    ASSERT_TRUE(at2.source.has_value());
    EXPECT_EQ(at2.source->width, 512);
    EXPECT_EQ(at2.source->height, at1.height);
    ASSERT_TRUE(at2.source->indexed && at1.indexed);
    EXPECT_EQ(floatsOf(*at2.source->indexed), floatsOf(*at1.indexed)) << panel;
  }
  EXPECT_EQ(countKind(grey, "circle"), 1u);  // the crosshair on the first spot
  EXPECT_EQ(countKind(grey, "line"), 5u);    // scale bar and four ticks
  // Items 0 to 6 are the image, the readout box, its title, the FWHM line, the scale bar's box,
  // the bar and its label; the crosshair comes after them, so these positions hold with or without
  // spots.
  EXPECT_EQ(std::get<TextPrimitive>(grey.items[6]).text, "5 µm");
  EXPECT_EQ(std::get<VectorPanel>(r.panels[1]).id, "pseudo");
}

TEST(Foundation, WithoutSpotsThereIsNoCrosshair) {
  const auto data = foundation::generate(params({{"spots", 0}}), kStream);
  EXPECT_TRUE(foundation::tables(*data)[0].rows.empty());
  TextLabeller text;
  RenderContext context{1, text};
  const RenderResult r = foundation::render(*data, style({{"pseudo", false}, {"invert", true}}), context);
  ASSERT_EQ(r.panels.size(), 1u);
  const auto& grey = std::get<VectorPanel>(r.panels[0]);
  EXPECT_EQ(grey.title, "灰度（反相）");
  EXPECT_EQ(countKind(grey, "circle"), 0u);
  // With no spots there is no sigma to average, so the readout shows a dash instead of a width of
  // 0.
  EXPECT_EQ(std::get<TextPrimitive>(grey.items[3]).text, "横向 FWHM — (0 spots)");
}

TEST(Foundation, ToneMappingAndInversion) {
  const auto data = foundation::generate(params({{"intensity", 1.5}, {"spots", 8}}), kStream);
  TextLabeller text;
  RenderContext context{1, text};
  auto pixels = [&](const json& s) {
    // floatsOf copies the colours out before the temporary render result is destroyed at the end
    // of this statement.
    return floatsOf(
        *std::get<ImagePrimitive>(std::get<VectorPanel>(foundation::render(*data, s, context).panels[0]).items[0]).indexed);
  };
  const FloatImage plain = pixels(style());
  const FloatImage inverted = pixels(style({{"invert", true}}));
  ASSERT_EQ(plain.size(), inverted.size());
  bool sawSaturated = false;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Both renders look up the same tone index, and the inverted palette holds 1 - tone there, so
    // every pair adds up to 1.
    EXPECT_FLOAT_EQ(plain[i] + inverted[i], 1.0f);
    // Values of 1 or more map to the last palette entry, whose tone is exactly 1, so an exact
    // comparison works.
    sawSaturated = sawSaturated || plain[i] == 1.0f;
  }
  EXPECT_TRUE(sawSaturated);
}

TEST(Foundation, EnglishTextsComeThroughTheLabeller) {
  const auto data = foundation::generate(params(), kStream);
  TextSettings settings;
  settings.lang = Language::En;
  TextLabeller text(settings, labellerWordMap(foundationModule().words()));
  RenderContext context{1, text};
  const RenderResult r = foundation::render(*data, style(), context);
  const auto& grey = std::get<VectorPanel>(r.panels[0]);
  EXPECT_EQ(grey.title, "Grayscale");
  EXPECT_EQ(std::get<TextPrimitive>(grey.items[2]).text, "PSF Bead Calibration Target");
  // rfind with position 0 tests for a prefix, which leaves the measured number out of the
  // expectation.
  EXPECT_EQ(std::get<TextPrimitive>(grey.items[3]).text.rfind("Lateral FWHM ", 0), 0u);
}

}  // namespace
}  // namespace tsy
