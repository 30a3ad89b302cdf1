/*
 * Exercises RasterSurface by drawing onto small surfaces and reading the pixels back through
 * getImageData, mostly with exact byte comparisons. Shapes are placed on whole pixels wherever an
 * exact answer is wanted, and a tolerance of one level is allowed where coverage or premultiplied
 * storage rounds. Where the same result can be reached by two routes, as with the float and
 * indexed scratch surfaces, the tests compare the routes with each other instead of with fixed
 * numbers. Later tests cover drawing state: path, clip, transform, dashes, and what save and
 * restore bring back.
 */
#include "render/surface/raster_surface.h"

#include "engine/base/failure.h"
#include "render/scene/float_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <limits>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

namespace tsy {
namespace {

// RGBA of one pixel.
struct Px {
  int r, g, b, a;
  bool operator==(const Px&) const = default;
};

// GoogleTest finds this operator when an EXPECT_EQ on two Px values fails, and prints the four
// channels instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Goes through getImageData, so the colour is already divided by alpha: half-covered white reads
// as 255,255,255 with alpha near 128.
Px pixel(RasterSurface& s, int x, int y) {
  const RgbaImage one = s.getImageData(x, y, 1, 1);
  return {one.rgba[0], one.rgba[1], one.rgba[2], one.rgba[3]};
}

int alphaAt(RasterSurface& s, int x, int y) { return pixel(s, x, y).a; }

// Alpha of each pixel of row y, as a compact string of 'X' (opaque), '.' (clear) or '?'.
std::string rowPattern(RasterSurface& s, int y) {
  std::string out;
  for (int x = 0; x < s.width(); ++x) {
    const int a = alphaAt(s, x, y);
    // Partial coverage gets its own mark, so an edge that falls between pixels can match neither
    // 'X' nor '.' in an expected row.
    out += a == 255 ? 'X' : a == 0 ? '.' : '?';
  }
  return out;
}

constexpr Px kClear{0, 0, 0, 0};
constexpr Px kBlack{0, 0, 0, 255};

TEST(RasterSurface, StartsTransparentWithRoundedSize) {
  // 2.5 rounds up to 3, while 0.2 gives 1 because a side never drops to zero here.
  RasterSurface s(2.5, 0.2);
  EXPECT_EQ(s.width(), 3);
  EXPECT_EQ(s.height(), 1);
  const RgbaImage all = s.getImageData(0, 0, 3, 1);
  for (auto byte : all.rgba) EXPECT_EQ(byte, 0);
}

TEST(RasterSurface, RefusesSidesBeyondCairosLimit) {
  EXPECT_NO_THROW(RasterSurface(RasterSurface::kMaxSide, 1));
  // The cases exceed the limit in width alone, in height alone, and in both by values far outside
  // the range of int.
  for (const auto& [w, h] : {std::pair{32768.0, 1.0}, {1.0, 40000.0}, {1e12, 1e12}}) {
    // A plain try block is used because the message matters as well as the type; reaching
    // ADD_FAILURE means the constructor accepted the size.
    try {
      RasterSurface s(w, h);
      ADD_FAILURE() << "no failure for " << w << " x " << h;
    } catch (const Failure& f) {
      EXPECT_STREQ(f.what(), "2D drawing is not available");
    }
  }
  EXPECT_THROW(createSurface(50000, 10), Failure);
}

TEST(RasterSurface, AntiAliasedEdgeKeepsColourAndHalvesAlpha) {
  RasterSurface s(3, 1);
  s.setFillStyle("#ffffff");
  // The right edge at 1.5 covers pixel 0 fully and half of pixel 1, so its alpha is about 0.5 *
  // 255 = 127.5.
  s.fillRect(0, 0, 1.5, 1);
  EXPECT_EQ(pixel(s, 0, 0), (Px{255, 255, 255, 255}));
  const Px edge = pixel(s, 1, 0);
  EXPECT_NEAR(edge.a, 128, 1);
  // Read-back is not premultiplied: half-covered white is still white.
  EXPECT_EQ(edge.r, 255);
  EXPECT_EQ(edge.b, 255);
  EXPECT_EQ(pixel(s, 2, 0), kClear);
}

TEST(RasterSurface, PutAndGetImageDataRoundTrip) {
  RasterSurface s(256, 3);
  RgbaImage img = s.createImageData(256, 3);
  for (int x = 0; x < 256; ++x) {
    const auto c = static_cast<std::uint8_t>(x);
    // Row 0 is opaque, row 1 has alpha 128 and row 2 has colours with alpha 0, so each column
    // tries one value of c in all three situations.
    const std::uint8_t rows[3][4] = {{c, static_cast<std::uint8_t>(255 - c), 7, 255}, {c, c, c, 128}, {c, 9, 200, 0}};
    for (int y = 0; y < 3; ++y)
      for (int k = 0; k < 4; ++k) img.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4 + k] = rows[y][k];
  }
  s.putImageData(img, 0, 0);
  const RgbaImage back = s.getImageData(0, 0, 256, 3);
  for (int x = 0; x < 256; ++x) {
    for (int k = 0; k < 4; ++k) {
      const std::size_t i = static_cast<std::size_t>(x) * 4 + k;
      EXPECT_EQ(back.rgba[i], img.rgba[i]) << "opaque x=" << x;              // exact when opaque
      // One row is 256 * 4 = 1024 bytes, so 1024 + i is the same channel in row 1 and 2048 + i in
      // row 2. At alpha 128 a channel is stored in roughly half as many levels: 1 * 128 / 255
      // rounds to 1, which reads back as about 2, hence the tolerance.
      EXPECT_NEAR(back.rgba[1024 + i], img.rgba[1024 + i], 1) << "half x=" << x;  // premultiplied storage
      EXPECT_EQ(back.rgba[2048 + i], 0) << "clear x=" << x;                   // no colour without alpha
    }
  }
}

TEST(RasterSurface, RowsMixingOpaqueAndTranslucentPixelsReadBackPerPixel) {
  // Opaque rows take a fast path; one translucent pixel anywhere must send its row back
  // through the division, and only that pixel may change.
  RasterSurface s(37, 2);
  RgbaImage img = s.createImageData(37, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 37; ++x) {
      std::uint8_t* p = img.rgba.data() + (static_cast<std::size_t>(y) * 37 + x) * 4;
      // No channel wraps at the last column: x = 36 gives 252, 92 and at most 126.
      p[0] = static_cast<std::uint8_t>(7 * x);
      p[1] = static_cast<std::uint8_t>(200 - 3 * x);
      p[2] = static_cast<std::uint8_t>(y * 90 + x);
      p[3] = 255;
    }
  }
  // This pixel holds 210, 110 and 120. Alpha 51 is a fifth of 255, so they are stored as exactly
  // 42, 22 and 24 and an exact comparison is possible afterwards.
  img.rgba[(37 + 30) * 4 + 3] = 51;  // row 1, pixel 30
  s.putImageData(img, 0, 0);
  const RgbaImage back = s.getImageData(0, 0, 37, 2);
  for (std::size_t i = 0; i < back.rgba.size(); ++i) {
    // Skips the four bytes of the translucent pixel, which is checked on its own below.
    if (i / 4 == 37 + 30) continue;
    EXPECT_EQ(back.rgba[i], img.rgba[i]) << "byte " << i;
  }
  // 210 premultiplied by 51 is 42; 42 * 255 / 51 gives 210 back.
  EXPECT_EQ(pixel(s, 30, 1), (Px{210, 110, 120, 51}));
}

TEST(RasterSurface, ImageScratchHoldsTheConvertedFloats) {
  // Widths that are not a multiple of any vector width, and every edge of the conversion.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> edges = {0.5f, -0.0f, nan, -nan, inf, -inf, 1.0f, 1.5f, 0.002f, 0.998f, 1e-30f, 0.2f};
  for (const int width : {1, 5, 19, 700}) {
    FloatImage rgb(static_cast<std::size_t>(width) * 2 * 3);
    // Stepping by 7 through 12 values visits each of them once in 12 components, as 7 and 12 share
    // no factor. From width 5 up, with 30 components, every edge value is therefore used, and at
    // shifting channel positions.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = edges[(i * 7) % edges.size()];
    RasterSurface s(1, 1);
    const auto fast = s.createImageScratch(rgb, width, 2);
    const RgbaImage got = fast->getImageData(0, 0, width, 2);
    // toRgbaImage is the reference, so a change to the rounding or clamping rules has to be made
    // in both conversions.
    EXPECT_EQ(got.rgba, toRgbaImage(rgb, width, 2).rgba) << "width " << width;
  }
  RasterSurface s(1, 1);
  // A 1 x 2 image needs 6 floats. A wrong length is an InternalFault, whereas the next case has a
  // matching length and fails on the side limit, which is a Failure.
  EXPECT_THROW(s.createImageScratch(std::vector<float>(5), 1, 2), InternalFault);
  EXPECT_THROW(s.createImageScratch(std::vector<float>((RasterSurface::kMaxSide + 1) * 3), RasterSurface::kMaxSide + 1, 1),
               Failure);
}

TEST(RasterSurface, IndexedScratchHoldsThePaletteColours) {
  // Indices past the palette take its last colour.
  const std::vector<float> palette = {0.5f, 0.0f, 1.0f, 0.2f, 0.998f, 0.002f, 1.5f, -1.0f, 0.25f};
  // The palette has three colours, so 3 and 65535 both lie past its end.
  const std::vector<std::uint16_t> index = {0, 1, 2, 3, 65535, 1, 2, 0, 1, 2};
  FloatImage rgb;
  for (const std::uint16_t i : index) {
    // Builds the expected colours by hand: indices 3 and 65535 become 2, which is offset 6 and the
    // colour 1.5, -1, 0.25, itself outside the 0 to 1 range.
    const std::size_t c = 3 * std::min<std::size_t>(i, 2);
    rgb.insert(rgb.end(), palette.begin() + static_cast<std::ptrdiff_t>(c), palette.begin() + static_cast<std::ptrdiff_t>(c) + 3);
  }
  const IndexedPixels pixels{std::make_shared<const std::vector<std::uint16_t>>(index), palette};
  RasterSurface s(1, 1);
  EXPECT_EQ(s.createIndexedScratch(pixels, 5, 2)->getImageData(0, 0, 5, 2).rgba, toRgbaImage(rgb, 5, 2).rgba);
  EXPECT_EQ(toRgbaImage(pixels, 5, 2).rgba, toRgbaImage(rgb, 5, 2).rgba);
  // Ten indices cannot fill 3 x 3, and an empty palette has no last colour to fall back on; both
  // are refused.
  EXPECT_THROW(s.createIndexedScratch(pixels, 3, 3), InternalFault);
  EXPECT_THROW(s.createIndexedScratch(IndexedPixels{pixels.index, {}}, 5, 2), InternalFault);
}

TEST(RasterSurface, IndexedImagesDrawnDirectlyMatchTheScratchPath) {
  // 12 x 6 indexed pixels in a 4 x 2 box: scaled by 3 each pixel covers one device pixel and
  // the colours are written directly; the other cases go through Cairo. Either way the pixels
  // must be those of drawImage from the scratch surface.
  std::vector<std::uint16_t> index(72);
  // The indices run 0, 1, 2, 3 along a row, so neighbours always differ in colour and a sideways
  // shift by one pixel shows up.
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = static_cast<std::uint16_t>((i * 5) % 4);
  const IndexedPixels pixels{std::make_shared<const std::vector<std::uint16_t>>(index),
                             {1, 0, 0, 0, 0.5f, 0, 0.2f, 0.4f, 1, 1, 1, 1}};
  // The translation is applied before the scale, so dx and dy are device pixels, while boxW is in
  // user units. The box is half as high as it is wide, like the 12 x 6 image.
  struct Case {
    const char* what;
    double scale, dx, dy, boxW;
    std::optional<std::array<double, 4>> clip;  // device pixels
  };
  // At scale 3 a box of 4 is 12 device pixels wide, one per image pixel, and so is a box of 8 at
  // scale 1.5. The second clip cuts two columns and one row off the image, "past the edge" ends at
  // 20 + 12 = 32 on a surface 30 wide, and "enlarged" gives each image pixel two device pixels a
  // side.
  const Case cases[] = {{"whole pixels", 3, 10, 7, 4, std::nullopt},
                        {"inside a clip", 3, 10, 7, 4, std::array<double, 4>{10, 7, 12, 6}},
                        {"cut by a clip", 3, 10, 7, 4, std::array<double, 4>{12, 8, 30, 30}},
                        {"fractional clip", 3, 10, 7, 4, std::array<double, 4>{9.5, 6, 20, 20}},
                        {"half-pixel offset", 3, 10.5, 7, 4, std::nullopt},
                        {"one and a half", 1.5, 4, 3, 8, std::nullopt},
                        {"past the edge", 3, 20, 7, 4, std::nullopt},
                        {"enlarged", 6, 1, 1, 4, std::nullopt}};
  for (const Case& c : cases) {
    RasterSurface direct(30, 20), viaScratch(30, 20);
    for (RasterSurface* s : {&direct, &viaScratch}) {
      // A translucent background makes a pixel that was missed, or wrongly blended, differ from an
      // opaque image pixel.
      s->setFillStyle("rgba(0,128,255,0.5)");
      s->fillRect(0, 0, 30, 20);
      // The clip has to be set before translate and scale, since rect takes its coordinates in the
      // current transform and these are device pixels.
      if (c.clip) {
        s->beginPath();
        s->rect((*c.clip)[0], (*c.clip)[1], (*c.clip)[2], (*c.clip)[3]);
        s->clip();
      }
      s->translate(c.dx, c.dy);
      s->scale(c.scale, c.scale);
    }
    direct.drawIndexedImage(pixels, 12, 6, nullptr, 0, 0, c.boxW, c.boxW / 2);
    // The qualified name calls the DrawingSurface version instead of RasterSurface's own, which is
    // what makes this the reference route.
    viaScratch.DrawingSurface::drawIndexedImage(pixels, 12, 6, nullptr, 0, 0, c.boxW, c.boxW / 2);
    EXPECT_EQ(direct.getImageData(0, 0, 30, 20).rgba, viaScratch.getImageData(0, 0, 30, 20).rgba) << c.what;
  }
}

TEST(RasterSurface, TakenImageDataIsGetImageDataAndLeavesAFreshSurface) {
  // Big enough for several pieces of the in-place conversion, one of them with a translucent pixel.
  RasterSurface s(100, 50);
  s.setFillStyle("#3366cc");
  s.fillRect(0, 0, 100, 40);
  s.setFillStyle("rgba(255,0,0,0.2)");
  s.fillRect(10, 45, 3, 1);
  s.translate(5, 5);
  // Must be read before takeImageData, which leaves nothing of the drawing behind.
  const RgbaImage before = s.getImageData(0, 0, 100, 50);
  const RgbaImage taken = s.takeImageData();
  EXPECT_EQ(taken.width, 100);
  EXPECT_EQ(taken.height, 50);
  EXPECT_EQ(taken.rgba, before.rgba);
  EXPECT_EQ(s.width(), 1);
  EXPECT_EQ(pixel(s, 0, 0), kClear);
  // If the translation by 5 had survived, this rectangle would miss the 1 x 1 surface; if the fill
  // style had survived, the pixel would be faint red.
  s.fillRect(0, 0, 1, 1);  // untransformed, in the default black
  EXPECT_EQ(pixel(s, 0, 0), kBlack);
}

TEST(RasterSurface, PutImageDataIgnoresTransformClipAndCompositing) {
  RasterSurface s(4, 4);
  s.fillRect(0, 0, 4, 4);
  s.translate(2, 2);
  s.beginPath();
  s.rect(0, 0, 1, 1);
  s.clip();
  RgbaImage img = s.createImageData(2, 2);
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = 255;
    img.rgba[i + 3] = 51;
  }
  // At (-1, -1) only the image's bottom right pixel falls on the surface. Had the translation
  // applied, it would land around (1, 1); had the clip applied, (0, 0) would stay black; had it
  // been composited over black, alpha would be 255 and not 51.
  s.putImageData(img, -1, -1);  // partly outside: only (0, 0) lands
  EXPECT_EQ(pixel(s, 0, 0), (Px{255, 0, 0, 51}));
  EXPECT_EQ(pixel(s, 1, 1), kBlack);
  EXPECT_EQ(pixel(s, 1, 0), kBlack);
  // One byte short of the 16 that 2 x 2 pixels need.
  img.rgba.pop_back();
  EXPECT_THROW(s.putImageData(img, 0, 0), InternalFault);
}

TEST(RasterSurface, GetImageDataOutsideIsTransparentAndSizesAreChecked) {
  RasterSurface s(2, 2);
  s.fillRect(0, 0, 2, 2);
  const RgbaImage img = s.getImageData(1, 1, -3, -3);  // the rectangle (-2, -2)..(1, 1)
  ASSERT_EQ(img.width, 3);
  // Surface pixel (0, 0) is column 2, row 2 of the 3 x 3 result, because the rectangle starts at
  // -2 on both axes. The negative size only flips the rectangle, not the order of the pixels.
  EXPECT_EQ(img.rgba[(2 * 3 + 2) * 4 + 3], 255);  // surface pixel (0, 0)
  EXPECT_EQ(img.rgba[3], 0);
  EXPECT_THROW(s.getImageData(0, 0, 0, 1), InternalFault);
  EXPECT_THROW(s.createImageData(1, 40000), InternalFault);
}

TEST(RasterSurface, DashPatternsFollowTheTransform) {
  struct Case {
    std::vector<double> dash;
    double scaleX;
    const char* row;
  };
  const Case cases[] = {
      {{2, 2}, 1, "XX..XX.."},
      {{1, 2}, 1, "X..X..X."},   // odd lists repeat: 1 2 1 2
      {{1, 1}, 2, "XX..XX.."},   // dash lengths are in user units
      {{}, 1, "XXXXXXXX"},
      {{0, 0}, 1, "XXXXXXXX"},   // all zero strokes solid
      {{2, -1}, 1, "XXXXXXXX"},  // refused: stays solid
  };
  for (const Case& c : cases) {
    RasterSurface s(8, 2);
    s.setLineDash(c.dash);
    s.scale(c.scaleX, 1);
    // A width of 2 centred on y = 1 covers rows 0 and 1 exactly, so no row is half covered and the
    // patterns contain no '?'.
    s.setLineWidth(2);
    s.beginPath();
    s.moveTo(0, 1);
    // Dividing by the scale ends the line at device x = 8 in every case.
    s.lineTo(8 / c.scaleX, 1);
    s.stroke();
    EXPECT_EQ(rowPattern(s, 0), c.row);
    EXPECT_EQ(rowPattern(s, 1), c.row);
  }
}

TEST(RasterSurface, ClipIntersectsAndRestoreUndoesIt) {
  RasterSurface s(8, 1);
  s.save();
  s.beginPath();
  s.rect(1, 0, 5, 1);
  s.clip();
  s.beginPath();
  s.rect(3, 0, 5, 1);
  s.clip();
  s.fillRect(0, 0, 8, 1);
  // The clips span 1..6 and 3..8, and only their overlap 3..6 is painted.
  EXPECT_EQ(rowPattern(s, 0), "...XXX..");
  s.restore();
  s.setFillStyle("rgba(0,0,0,1)");
  // Pixel 0 lies outside both clips, so it can only be painted once restore has removed them.
  s.fillRect(0, 0, 1, 1);
  EXPECT_EQ(rowPattern(s, 0), "X..XXX..");
}

TEST(RasterSurface, PathSurvivesFillStrokeClipAndImmediateDrawing) {
  RasterSurface s(8, 8);
  s.beginPath();
  s.rect(1, 1, 2, 2);
  s.fillRect(6, 6, 1, 1);     // must not disturb the path
  s.fillText("x", 5, 5);
  s.fill();
  EXPECT_EQ(alphaAt(s, 2, 2), 255);
  s.setStrokeStyle("#ff0000");
  s.stroke();                 // the same path, kept by fill
  // The one pixel wide stroke straddles the top edge at y = 1 and half covers row 0. Red still
  // reads 255 because the read-back is not premultiplied.
  EXPECT_EQ(pixel(s, 1, 0).r, 255);
  s.clip();
  s.setFillStyle("#0000ff");
  s.fill();                   // and kept by clip
  EXPECT_EQ(pixel(s, 2, 2), (Px{0, 0, 255, 255}));
  s.fillRect(0, 0, 8, 8);
  // Pixel (5, 5) lies outside the clipped 2 x 2 square and just below the baseline of the "x", so
  // neither should mark it.
  EXPECT_EQ(pixel(s, 5, 5), kClear);  // clipped
}

TEST(RasterSurface, NonZeroWindingAndFullCircles) {
  RasterSurface s(10, 10);
  s.beginPath();
  s.rect(0, 0, 10, 10);
  // Inner square wound the other way: a hole.
  s.moveTo(3, 3);
  // Going down first reverses the direction of rect, so the windings inside add up to 1 - 1 = 0.
  s.lineTo(3, 7);
  s.lineTo(7, 7);
  s.lineTo(7, 3);
  s.closePath();
  s.fill();
  EXPECT_EQ(alphaAt(s, 5, 5), 0);
  EXPECT_EQ(alphaAt(s, 1, 1), 255);

  RasterSurface c(10, 10);
  c.beginPath();
  c.arc(5, 5, 4, 0, 2 * std::numbers::pi);
  c.fill();
  EXPECT_EQ(alphaAt(c, 5, 5), 255);
  EXPECT_EQ(alphaAt(c, 0, 0), 0);
  // The circle reaches x = 9 at y = 5 and about 8.87 at y = 6, so this pixel is almost, but not
  // quite, fully covered.
  EXPECT_GT(alphaAt(c, 8, 5), 200);
}

TEST(RasterSurface, ImageDrawingWithAndWithoutSmoothing) {
  RasterSurface src(2, 1);
  RgbaImage two = src.createImageData(2, 1);
  two.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
  src.putImageData(two, 0, 0);

  RasterSurface sharp(8, 2);
  sharp.setImageSmoothingEnabled(false);
  sharp.drawImage(src, 0, 0, 8, 2);
  // Each source pixel becomes four columns, with a hard step between columns 3 and 4.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(sharp, x, 1), x < 4 ? (Px{255, 0, 0, 255}) : (Px{0, 0, 255, 255})) << x;

  RasterSurface smooth(8, 2);
  smooth.drawImage(src, 0, 0, 8, 2);
  EXPECT_EQ(pixel(smooth, 0, 0), (Px{255, 0, 0, 255}));  // edges do not fade
  EXPECT_EQ(pixel(smooth, 7, 1), (Px{0, 0, 255, 255}));
  // Column 4 is the first one right of the colour boundary, where smoothing must mix both colours
  // while alpha stays full.
  const Px mid = pixel(smooth, 4, 0);
  EXPECT_GT(mid.r, 0);
  EXPECT_GT(mid.b, 0);
  EXPECT_EQ(mid.a, 255);

  // A surface drawn onto itself, halved into its left part.
  sharp.drawImage(sharp, 0, 0, 4, 2);
  // The red columns 0..3 shrink to 0..1. Column 2 was red before the call, so blue there shows
  // that the copy was really scaled.
  EXPECT_EQ(pixel(sharp, 1, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(sharp, 2, 0), (Px{0, 0, 255, 255}));
}

TEST(RasterSurface, TransformsApplyToPointsAsTheyAreAdded) {
  RasterSurface s(10, 10);
  s.beginPath();
  s.translate(5, 0);
  s.rect(0, 0, 1, 1);     // lands at x 5
  s.translate(-5, 5);
  s.fill();               // filled where it was added, not moved by the later translate
  EXPECT_EQ(alphaAt(s, 5, 0), 255);
  EXPECT_EQ(alphaAt(s, 5, 5), 0);
  s.scale(2, 2);
  s.fillRect(1, 0, 1, 1);  // (2..4, 5..7)
  EXPECT_EQ(alphaAt(s, 3, 6), 255);
  EXPECT_EQ(alphaAt(s, 4, 6), 0);
}

TEST(RasterSurface, BadArgumentsNeverBreakTheSurface) {
  // A Cairo context that meets an error stays in that state and ignores later drawing, so a single
  // bad call that gets through shows up at the last fillRect.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  RasterSurface s(6, 6);
  s.restore();  // nothing saved
  s.setLineWidth(-1);
  s.setLineWidth(nan);
  s.setFillStyle("bogus");
  s.setFont("huge");
  s.setTextAlign("middle");
  s.setTextBaseline("centre");
  s.setLineJoin("sharp");
  // Each refused value must leave the default in place.
  EXPECT_EQ(s.lineWidth(), 1);
  EXPECT_EQ(s.fillStyle(), "#000000");
  EXPECT_EQ(s.font(), "10px sans-serif");
  EXPECT_EQ(s.textAlign(), "start");
  EXPECT_EQ(s.textBaseline(), "alphabetic");
  EXPECT_EQ(s.lineJoin(), "miter");
  s.beginPath();
  s.moveTo(nan, 0);
  s.lineTo(inf, 1);
  s.lineTo(1e300, 1e300);
  s.arc(3, 3, -1, 0, 7);
  s.arc(3, 3, 1, 1e300, -1e300);
  s.rect(0, 0, nan, 1);
  s.translate(inf, 0);
  s.rotate(nan);
  s.stroke();
  s.fill();
  s.fillText("x", nan, 0);
  s.fillText("x", 0, 0, -5.0);
  s.drawImage(s, 0, 0, 0, 1);
  s.save();
  s.scale(0, 1);          // not invertible: nothing draws until restore
  s.fillRect(0, 0, 6, 6);
  s.scale(1e-300, 1e-300);
  s.restore();
  s.save();
  // The product 1e-400 is below the smallest double and becomes 0, although each factor is a valid
  // scale by itself.
  s.scale(1e-200, 1e-200);  // underflows to a singular matrix
  s.scale(1e-200, 1e-200);
  s.fillRect(0, 0, 1e300, 1e300);
  s.restore();
  // Extreme but finite values.
  s.beginPath();
  s.moveTo(0, 0);
  s.lineTo(3, 3);
  s.setLineDash({1e300, 1});
  s.setLineWidth(1e300);
  s.stroke();
  s.setLineDash({1e-300, 1e-300});
  s.setLineWidth(1e-300);
  s.stroke();
  s.setLineDash({});
  s.strokeRect(-1e300, -1e300, 1e300, 2e300);
  s.drawImage(s, -1e300, 0, 1e300, 1e-300);
  s.save();
  s.rect(-1e300, -1e300, 2e300, 2e300);
  s.clip();
  s.restore();
  // putImageData ignores transform, clip and compositing, so it clears the surface whatever state
  // the calls above left.
  s.putImageData(s.createImageData(6, 6), 0, 0);  // clear whatever the wide strokes painted
  EXPECT_EQ(alphaAt(s, 0, 5), 0);
  s.beginPath();
  s.fillRect(0, 0, 6, 6);
  EXPECT_EQ(alphaAt(s, 0, 5), 255);  // the Cairo context did not fail
}

TEST(RasterSurface, SaveRestoreCoversProperties) {
  RasterSurface s(2, 1);
  s.save();
  s.setFillStyle("rgba(255,0,0,0.5)");
  s.setLineWidth(3);
  s.setFont("700 20px serif");
  s.setTextAlign("center");
  s.setTextBaseline("top");
  s.setLineJoin("round");
  s.setImageSmoothingEnabled(false);
  s.setLineDash({1, 2});
  // Checked before restore as well, otherwise setters that did nothing would pass the comparisons
  // with the defaults.
  EXPECT_EQ(s.fillStyle(), "rgba(255,0,0,0.5)");
  EXPECT_EQ(s.font(), "700 20px serif");
  // Drawn while the translucent red is still current; restore brings back properties, not pixels.
  s.fillRect(1, 0, 1, 1);
  s.restore();
  EXPECT_EQ(s.fillStyle(), "#000000");
  EXPECT_EQ(s.lineWidth(), 1);
  EXPECT_EQ(s.font(), "10px sans-serif");
  EXPECT_EQ(s.textAlign(), "start");
  EXPECT_EQ(s.textBaseline(), "alphabetic");
  EXPECT_EQ(s.lineJoin(), "miter");
  EXPECT_TRUE(s.imageSmoothingEnabled());
  // Source-over with the colour's alpha: half red on transparent.
  const Px half = pixel(s, 1, 0);
  EXPECT_EQ(half.r, 255);
  EXPECT_NEAR(half.a, 128, 1);
}

}  // namespace
}  // namespace tsy
