// Text on the raster surface: Pango font resolution, fractional metrics, canvas baselines,
// alignment and squeezing, and a sample figure written as PNG for a visual check.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "render/scene/font_lists.h"
#include "render/scene/scene_painter.h"
#include "render/surface/raster_surface.h"

namespace tsy {
namespace {

std::string font(int weight, double size, std::string_view families) {
  return std::to_string(weight) + " " + std::to_string(static_cast<int>(size)) + "px " + std::string(families);
}

// The box of pixels with any alpha: x0, y0, x1, y1 (exclusive); all -1 when empty.
struct Ink {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
Ink inkBox(RasterSurface& s) {
  const RgbaImage img = s.getImageData(0, 0, s.width(), s.height());
  Ink box;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3] < 64) continue;
      if (box.x0 < 0) box = {x, y, x + 1, y + 1};
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
    }
  }
  return box;
}

TEST(RasterText, CjkListResolvesToNotoSansCjkSc) {
  RasterSurface s(8, 8);
  for (std::string_view list : {kCjkFontList, kLatinFontList}) {
    s.setFont(font(400, 12, list));
    const auto families = s.resolvedFontFamilies("统计图 组别");
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(families.front(), "Noto Sans CJK SC") << list;
  }
  // A single quoted family name resolves to that family too.
  s.setFont("700 12px \"Noto Sans CJK SC\"");
  EXPECT_EQ(s.resolvedFontFamilies("组").front(), "Noto Sans CJK SC");
}

TEST(RasterText, WidthsAreFractionalAndScaleLinearly) {
  RasterSurface s(8, 8);
  s.setFont(font(400, 13, kLatinFontList));
  const double small = s.measureText("Hello, world 12").width;
  s.setFont(font(400, 26, kLatinFontList));
  const double large = s.measureText("Hello, world 12").width;
  EXPECT_GT(small, 50);
  EXPECT_NE(small, std::floor(small));  // no snapping to whole pixels
  EXPECT_NEAR(large, 2 * small, 0.02);  // advances are kept in 1/1024 px
  // Width does not depend on the transform.
  s.scale(3, 2);
  EXPECT_DOUBLE_EQ(s.measureText("Hello, world 12").width, large);
  // White space other than spaces measures as spaces.
  EXPECT_DOUBLE_EQ(s.measureText("a\nb\tc").width, s.measureText("a b c").width);
  EXPECT_EQ(s.measureText("").width, 0);
}

TEST(RasterText, InkAscentAndDescent) {
  RasterSurface s(8, 8);
  s.setFont(font(400, 100, kLatinFontList));
  const TextMetrics h = s.measureText("H");
  EXPECT_NEAR(h.descent, 0, 1);          // capitals sit on the baseline
  EXPECT_GT(h.ascent, 65);               // cap height of a sans face: about 0.7 em
  EXPECT_LT(h.ascent, 80);
  const TextMetrics g = s.measureText("g");
  EXPECT_GT(g.descent, 15);
  EXPECT_LT(g.ascent, h.ascent);
}

TEST(RasterText, BaselinesShiftTheTextAsTheFontDefines) {
  // Noto Sans CJK SC's BASE table puts the em box from -120 to 880 units of 1000.
  struct Case {
    const char* baseline;
    double shiftEm;  // how far the alphabetic baseline lies below y
  };
  const Case cases[] = {{"alphabetic", 0}, {"top", 0.88}, {"middle", 0.38}, {"bottom", -0.12}};
  RasterSurface probe(8, 8);
  probe.setFont(font(400, 100, kCjkFontList));
  const double capAscent = probe.measureText("H").ascent;
  for (const Case& c : cases) {
    probe.setTextBaseline(c.baseline);
    const TextMetrics m = probe.measureText("H");
    EXPECT_NEAR(m.ascent, capAscent - c.shiftEm * 100, 0.5) << c.baseline;

    RasterSurface s(120, 240);
    s.setFont(font(400, 100, kCjkFontList));
    s.setTextBaseline(c.baseline);
    s.fillText("H", 10, 120);
    const Ink ink = inkBox(s);
    EXPECT_NEAR(ink.y0, 120 - m.ascent, 1.0) << c.baseline;
    EXPECT_NEAR(ink.y1, 120 + m.descent, 1.0) << c.baseline;
  }
  // No hanging baseline in its BASE table: 80 % of the 1160-unit ascent, as browsers do.
  probe.setTextBaseline("hanging");
  EXPECT_NEAR(capAscent - probe.measureText("H").ascent, 92.8, 0.5);
}

TEST(RasterText, HugeOrTinyTextLeavesTheSurfaceWorking) {
  for (const char* f : {"10000px sans-serif", "1e-5px sans-serif", "0px sans-serif"}) {
    RasterSurface s(20, 20);
    s.setFont(f);
    EXPECT_EQ(s.font(), f);
    s.fillText("Hg", 1, 10);
    s.save();
    s.scale(1e4, 1e4);  // glyphs of 1e8 device pixels are not drawn
    s.fillText("Hg", 0, 0.001);
    s.restore();
    s.fillRect(0, 0, 20, 20);
    EXPECT_EQ(s.getImageData(5, 5, 1, 1).rgba[3], 255) << f;
  }
}

TEST(RasterText, AlignmentPlacesTheAdvanceBox) {
  for (const char* align : {"left", "start", "center", "right", "end"}) {
    RasterSurface s(300, 40);
    s.setFont(font(400, 20, kLatinFontList));
    s.setTextAlign(align);
    const double w = s.measureText("IIII").width;
    s.fillText("IIII", 150, 30);
    const Ink ink = inkBox(s);
    const std::string a = align;
    const double start = a == "center" ? 150 - w / 2 : (a == "right" || a == "end") ? 150 - w : 150;
    // The ink of "I" sits inside its advance, a side bearing from each end.
    EXPECT_GE(ink.x0, std::floor(start)) << align;
    EXPECT_LE(ink.x1, std::ceil(start + w)) << align;
    EXPECT_LT(ink.x0, start + 5) << align;
  }
}

TEST(RasterText, MaxWidthSqueezesAboutTheAnchor) {
  RasterSurface wide(400, 40);
  wide.setFont(font(400, 20, kLatinFontList));
  const double natural = wide.measureText("A long line of text").width;
  ASSERT_GT(natural, 120);

  RasterSurface left(400, 40);
  left.setFont(font(400, 20, kLatinFontList));
  left.fillText("A long line of text", 10, 30, 60.0);
  const Ink l = inkBox(left);
  EXPECT_GE(l.x0, 10);
  EXPECT_LE(l.x1, 71);
  EXPECT_GT(l.x1 - l.x0, 50);  // squeezed, not cut
  EXPECT_GT(l.y1 - l.y0, 12);  // full height kept

  RasterSurface centred(400, 40);
  centred.setFont(font(400, 20, kLatinFontList));
  centred.setTextAlign("center");
  centred.fillText("A long line of text", 200, 30, 60.0);
  const Ink c = inkBox(centred);
  EXPECT_NEAR((c.x0 + c.x1) / 2.0, 200, 2);
  EXPECT_LE(c.x1 - c.x0, 61);

  RasterSurface roomy(400, 40);  // a maximum above the width changes nothing
  roomy.setFont(font(400, 20, kLatinFontList));
  roomy.fillText("A long line of text", 10, 30, 1000.0);
  const Ink r = inkBox(roomy);
  EXPECT_NEAR(r.x1 - r.x0, natural, 4);
}

TEST(RasterText, RotatedTextReadsUpwards) {
  RasterSurface s(60, 200);
  s.setFont(font(400, 20, kLatinFontList));
  s.translate(40, 180);
  s.rotate(-std::numbers::pi / 2);
  s.fillText("Rotated", 0, 0);
  const Ink ink = inkBox(s);
  EXPECT_GT(ink.y1 - ink.y0, 2 * (ink.x1 - ink.x0));
  EXPECT_LE(ink.x1, 41);  // the glyphs stand left of the baseline
  EXPECT_LE(ink.y1, 181);
}

// A small figure with Chinese and Latin text, written as PNG for a look by eye:
// $TSY_SAMPLE_DIR (default: the temporary directory)/surface_sample.png.
TEST(RasterText, SampleFigurePng) {
  RasterSurface s(480, 300);
  Scene scene;
  scene.push_back(RectPrimitive{0, 0, 480, 300, "#ffffff", std::nullopt, 1});
  scene.push_back(LinePrimitive{60, 250, 460, 250, "#000000", 1.5, {}});
  scene.push_back(LinePrimitive{60, 30, 60, 250, "#000000", 1.5, {}});
  scene.push_back(LinePrimitive{60, 140, 460, 140, "rgba(0,0,0,0.35)", 1, {4, 3}});
  const char* colours[] = {"#4e79a7", "#f28e2b", "#59a14f"};
  const char* names[] = {"对照组", "处理组 A", "Group B"};
  for (int i = 0; i < 3; ++i) {
    const double x = 100 + i * 120;
    const double h = 60 + i * 55;
    scene.push_back(RectPrimitive{x, 250 - h, 70, h, colours[i], "#000000", 1});
    scene.push_back(TextPrimitive{x + 35, 268, names[i], 13, TextAnchor::Middle, TextBaseline::Top, "#000000", 400, {}});
    scene.push_back(CirclePrimitive{x + 35, 250 - h - 12, 5, "#ffffff", colours[i], 2});
  }
  scene.push_back(PathPrimitive{{{100, 200}, {220, 150}, {340, 90}, {440, 60}}, false, std::nullopt, "#e15759", 2});
  scene.push_back(TextPrimitive{240, 22, "细胞活力 Cell viability (%)", 16, TextAnchor::Middle, TextBaseline::Alphabetic, "#222222", 700, {}});
  scene.push_back(TextPrimitive{24, 140, "相对表达量 Relative expression", 12, TextAnchor::Middle, TextBaseline::Middle, "#000000", 400, -90.0});
  scene.push_back(TextPrimitive{455, 140, "P=<0.05", 12, TextAnchor::End, TextBaseline::Bottom, "#000000", 500, {}});
  ImagePrimitive img{380, 160, 60, 40, 3, 2, {}, false};
  img.rgb = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};
  scene.push_back(img);
  paintScene(s, scene);

  const RgbaImage all = s.getImageData(0, 0, 480, 300);
  EXPECT_EQ(all.rgba[3], 255);
  const char* dir = std::getenv("TSY_SAMPLE_DIR");
  const std::filesystem::path out =
      std::filesystem::path(dir != nullptr ? dir : std::filesystem::temp_directory_path().string()) / "surface_sample.png";
  ASSERT_EQ(cairo_surface_write_to_png(s.cairoSurface(), out.c_str()), CAIRO_STATUS_SUCCESS);
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/pngcheck")) << "pngcheck is part of the dev set-up";
  const std::string check = "/usr/bin/pngcheck -q " + out.string() + " > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
}  // namespace tsy
