/*
 * Checks the text that the SVG recorder writes, the text helpers behind it and the mirror that
 * feeds it. Most tests draw through a MirroredSurface, which passes the calls to a FakeSurface and
 * an SvgRecorder, and then compare the recorder's finished text with exact expected lines. Drawing
 * has to be over before the text is requested, because finish reads the raster's pixels at that
 * moment. One test also hands a whole figure to external tools, to see that it parses and that its
 * rendering has the raster's colours at chosen points.
 */
#include "render/scene/svg_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>

#include <unistd.h>

#include "render/scene/font_lists.h"
#include "render/scene/mirrored_surface.h"
#include "render/scene/scene_painter.h"
#include "render/scene/svg_text.h"
#include "render/scene/test_surface.h"

namespace tsy {
namespace {

using testing::encodeTestPng;
using testing::FakeSurface;
using Lines = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A raster stand-in, the recorder and the mirror over both.
struct Recording {
  // The mirror is built from the raster and the recorder, so both must be declared before it:
  // members are constructed in declaration order.
  FakeSurface raster{40, 30};
  SvgRecorder recorder{encodeTestPng};
  MirroredSurface mirror{raster, recorder};

  // The size repeats the raster's 40 x 30. Each call builds the whole text afresh from what has
  // been recorded and from the raster's present pixels.
  std::string svg(const SvgMeta& meta = {}) { return recorder.finish(raster, 40, 30, meta); }
};

// The recorded elements: the lines after the header (and defs) up to </svg>.
Lines bodyOf(const std::string& svg) {
  // Works line by line, so it relies on the recorder putting each element on a line of its own. An
  // element whose text held a line feed would come back as two entries.
  Lines lines;
  std::istringstream in(svg);
  std::string line;
  bool inBody = false;
  while (std::getline(in, line)) {
    // Only a line that is exactly the closing svg tag ends the body, so the closing tags of clip
    // groups are kept as entries.
    if (line == "</svg>") break;
    // The push is tried before the flag is set, so the metadata line that opens the body is not
    // itself an entry.
    if (inBody && line.rfind("<defs>", 0) != 0) lines.push_back(line);
    if (line.rfind("<metadata>", 0) == 0) inBody = true;
  }
  return lines;
}

// The recorder is given the same encoder, and equal pixels give equal bytes, so a test can state
// an embedded image exactly from the pixels it expects.
std::string pngHref(const RgbaImage& image) {
  return "href=\"data:image/png;base64," + base64(encodeTestPng(image)) + "\"";
}

// What a tool wrote to stderr, without fontconfig's cache warnings (they depend on the
// machine, not on the document).
std::string complaints(const std::filesystem::path& stderrFile) {
  // A file that cannot be opened yields no lines and thus an empty result, the same as a silent
  // tool, so the tool's exit status has to be checked as well.
  std::ifstream in(stderrFile);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("Fontconfig", 0) != 0) out += line + "\n";
  }
  return out;
}

// Runs a command and gives its exit status.
int run(const std::string& command) { return std::system(command.c_str()); }

std::filesystem::path scratchFile(const std::string& name) {
  // The process id in the name keeps test processes running side by side apart. Files of one
  // process share the directory, so removing it clears them together.
  auto dir = std::filesystem::temp_directory_path() / ("tsy_scene_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

// Each case draws on a new Recording, so no colour, transform or path carries over from one case
// to the next, and an empty body means that nothing was recorded.
TEST(SvgRecorder, ElementsPerOperation) {
  struct Case {
    const char* name;
    std::function<void(DrawingSurface&)> draw;
    Lines body;
  } cases[] = {
      {"translucent fill",
       [](DrawingSurface& s) {
         // The colour is split in two: the RGB part becomes a hex fill and the alpha a separate
         // fill-opacity attribute.
         s.setFillStyle("rgba(0,0,0,0.35)");
         s.fillRect(1, 2, 3, 4);
       },
       {R"(<rect x="1" y="2" width="3" height="4" fill="#000000" fill-opacity="0.35"/>)"}},
      {"opaque rgba gets no opacity",
       [](DrawingSurface& s) {
         // An alpha of 1 is the SVG default, so the attribute is left out, while the RGB part is
         // still rewritten as hex.
         s.setFillStyle("rgba(255,255,255,1)");
         s.fillRect(0, 0, 1, 1);
       },
       {R"(<rect x="0" y="0" width="1" height="1" fill="#ffffff"/>)"}},
      {"hex colour passes unchanged",
       [](DrawingSurface& s) {
         // Mixed or upper case is kept, which shows that a hex colour is copied rather than parsed
         // and written again.
         s.setFillStyle("#ABCDEF");
         s.fillRect(0, 0, 1, 1);
       },
       {R"(<rect x="0" y="0" width="1" height="1" fill="#ABCDEF"/>)"}},
      {"numbers keep two decimals",
       [](DrawingSurface& s) { s.fillRect(12.345, -0.001, 0.125, 2); },
       {R"(<rect x="12.35" y="0" width="0.13" height="2" fill="#000000"/>)"}},
      {"stroked rect with negative width is normalised",
       [](DrawingSurface& s) { s.strokeRect(5, 5, -2, 3); },
       {R"(<rect x="3" y="5" width="2" height="3" fill="none" stroke="#000000" stroke-width="1"/>)"}},
      {"dashed round-joined stroke",
       [](DrawingSurface& s) {
         s.beginPath();
         s.moveTo(0, 0);
         s.lineTo(10, 5);
         // The style is set after the path is built, yet it applies: the attributes come from the
         // state at the time of stroke, not of lineTo.
         s.setLineDash({3, 1.5});
         s.setLineJoin("round");
         s.setLineWidth(2);
         // 10, 20 and 30 are 0a, 14 and 1e in hex, which also checks that one-digit values get a
         // leading zero.
         s.setStrokeStyle("rgba(10,20,30,0.5)");
         s.stroke();
       },
       {R"(<path d="M0 0L10 5" fill="none" stroke="#0a141e" stroke-opacity="0.5" stroke-width="2" stroke-dasharray="3 1.5" stroke-linejoin="round"/>)"}},
      {"circle as two half arcs",
       [](DrawingSurface& s) {
         s.beginPath();
         // An SVG arc whose end equals its start draws nothing, so a full circle is cut in half:
         // from 5 + 2 = 7 across to 5 - 2 = 3 and back to 7.
         s.arc(5, 5, 2, 0, 2 * std::numbers::pi);
         s.fill();
       },
       {R"(<path d="M7 5A2 2 0 1 0 3 5A2 2 0 1 0 7 5Z" fill="#000000"/>)"}},
      {"transform is written as a matrix",
       [](DrawingSurface& s) {
         s.translate(10, 20);
         // Scaling after translating leaves the offset at 10 20; the other order would give 20 40.
         // The path keeps its own units, and the matrix does the rest.
         s.scale(2, 2);
         s.beginPath();
         s.rect(1, 1, 2, 3);
         s.fill();
       },
       {R"x(<path d="M1 1h2v3h-2Z" fill="#000000" transform="matrix(2 0 0 2 10 20)"/>)x"}},
      {"fill and stroke of an empty path draw nothing",
       [](DrawingSurface& s) {
         s.beginPath();
         s.fill();
         s.stroke();
         // Closing a path without points must not add a lone Z, or the next fill would write an
         // element.
         s.closePath();
         s.fill();
       },
       {}},
      {"lineTo without a subpath starts one",
       [](DrawingSurface& s) {
         s.beginPath();
         // The first lineTo acts as a moveTo, so the path data begins with M, as SVG requires.
         s.lineTo(1, 2);
         s.lineTo(3, 4);
         s.stroke();
       },
       {R"(<path d="M1 2L3 4" fill="none" stroke="#000000" stroke-width="1"/>)"}},
      {"calls with non-finite numbers are ignored",
       [](DrawingSurface& s) {
         // If this were applied, the stroked path below would carry a transform attribute.
         s.translate(kNaN, 1);
         s.beginPath();
         s.moveTo(0, 0);
         // The bad point is skipped without breaking the subpath: the next good lineTo continues
         // from 0 0 to 2 2.
         s.lineTo(kNaN, 1);
         s.arc(1, 1, kNaN, 0, 1);
         s.lineTo(2, 2);
         s.stroke();
         s.fillRect(0, std::numeric_limits<double>::infinity(), 1, 1);
         s.fillText("x", kNaN, 0);
       },
       {R"(<path d="M0 0L2 2" fill="none" stroke="#000000" stroke-width="1"/>)"}},
      {"text with weight, anchor and baseline shift",
       [](DrawingSurface& s) {
         s.setFont(R"(700 13px "Helvetica Neue", Arial, sans-serif)");
         s.setTextAlign("center");
         // The middle baseline is turned into a shift of y by 0.35 of the font size: 20 + 0.35 *
         // 13 = 24.55.
         s.setTextBaseline("middle");
         s.fillText("a<b", 10, 20);
       },
       {R"(<text x="10" y="24.55" font-family="&quot;Helvetica Neue&quot;, Arial, sans-serif" font-size="13" font-weight="700" text-anchor="middle" fill="#000000">a&lt;b</text>)"}},
      {"text with the default font, right-aligned, top baseline",
       [](DrawingSurface& s) {
         s.setTextAlign("right");
         // The top baseline moves y down by 0.8 of the size, here the default 10: 2 + 8 = 10.
         s.setTextBaseline("top");
         s.fillText("z", 1, 2);
       },
       {R"(<text x="1" y="10" font-family="sans-serif" font-size="10" text-anchor="end" fill="#000000">z</text>)"}},
      {"unreadable font falls back; bottom baseline; end anchor",
       [](DrawingSurface& s) {
         // The size 12 survives, but the weight is lost and the family becomes sans-serif. The
         // bottom baseline moves y up by 0.2 of the size: 10 - 2.4 = 7.6. The positive maximum
         // width leaves no trace in the element.
         s.setFont("bold 12px serif");
         s.setTextAlign("end");
         s.setTextBaseline("bottom");
         s.fillText("z", 0, 10, 50.0);
       },
       {R"(<text x="0" y="7.6" font-family="sans-serif" font-size="12" text-anchor="end" fill="#000000">z</text>)"}},
      {"text with a maximum width of 0 draws nothing",
       [](DrawingSurface& s) { s.fillText("z", 0, 0, 0.0); },
       {}},
      {"rotated text primitive keeps x = y = 0 under a matrix",
       [](DrawingSurface& s) {
         // The painter moves the origin to 7 8 and turns by -90 degrees, whose cosine is 0 and
         // sine -1, giving 0 -1 1 0 for the first four matrix values.
         paintScene(s, {TextPrimitive{.x = 7, .y = 8, .text = "Y", .size = 10, .fill = "#000000", .rotate = -90}});
       },
       {R"(<text x="0" y="0" font-family=")" + escapeXml(kLatinFontList) +
        R"x(" font-size="10" fill="#000000" transform="matrix(0 -1 1 0 7 8)">Y</text>)x"}},
      {"save and restore bring the state back",
       [](DrawingSurface& s) {
         s.save();
         s.setFillStyle("#ff0000");
         s.translate(3, 3);
         // Both the red fill and the offset must be gone in the next rectangle, so it is black and
         // has no transform attribute.
         s.restore();
         s.fillRect(0, 0, 1, 1);
         s.restore();  // unmatched: nothing happens
         s.fillRect(0, 0, 1, 1);
       },
       {R"(<rect x="0" y="0" width="1" height="1" fill="#000000"/>)",
        R"(<rect x="0" y="0" width="1" height="1" fill="#000000"/>)"}},
  };
  for (const Case& c : cases) {
    Recording r;
    c.draw(r.mirror);
    // The comparison covers order and count as well as text, so an extra element fails a case too.
    EXPECT_EQ(bodyOf(r.svg()), c.body) << c.name;
  }
}

TEST(SvgRecorder, ClipGroupsCloseWithTheirRestore) {
  Recording r;
  DrawingSurface& s = r.mirror;
  s.save();
  s.beginPath();
  s.rect(0, 0, 10, 10);
  // Opens group c1, which belongs to the save above it and lasts until the matching restore.
  s.clip();
  s.save();
  // The clip path is written with the matrix in force at clip. The group itself carries no
  // transform, so the rectangle drawn inside needs the matrix on its own element.
  s.translate(1, 2);
  s.beginPath();
  s.rect(0, 0, 5, 5);
  s.clip();
  s.fillRect(0, 0, 1, 1);
  // Closes c2 only, since that is the one clip opened since the inner save; c1 still encloses the
  // next rectangle.
  s.restore();
  s.fillRect(2, 2, 1, 1);
  s.restore();
  s.beginPath();
  s.rect(0, 0, 3, 3);
  s.clip();  // outside any save: closed at the end
  s.fillRect(4, 4, 1, 1);
  std::string svg = r.svg();

  // Ids count up from c1 in the order of the clip calls. The definitions share a single line,
  // which bodyOf relies on to leave them out.
  EXPECT_NE(svg.find("\n<defs><clipPath id=\"c1\"><path d=\"M0 0h10v10h-10Z\"/></clipPath>"
                     "<clipPath id=\"c2\"><path d=\"M0 0h5v5h-5Z\" transform=\"matrix(1 0 0 1 1 2)\"/></clipPath>"
                     "<clipPath id=\"c3\"><path d=\"M0 0h3v3h-3Z\"/></clipPath></defs>\n"),
            std::string::npos)
      << svg;
  // The first two closing tags come from the restores and the third from finish. Unbalanced tags
  // would make the document malformed.
  EXPECT_EQ(bodyOf(svg), (Lines{
                             R"x(<g clip-path="url(#c1)">)x",
                             R"x(<g clip-path="url(#c2)">)x",
                             R"x(<rect x="0" y="0" width="1" height="1" fill="#000000" transform="matrix(1 0 0 1 1 2)"/>)x",
                             "</g>",
                             R"(<rect x="2" y="2" width="1" height="1" fill="#000000"/>)",
                             "</g>",
                             R"x(<g clip-path="url(#c3)">)x",
                             R"(<rect x="4" y="4" width="1" height="1" fill="#000000"/>)",
                             "</g>",
                         }));
}

TEST(SvgRecorder, WholeDocumentLayout) {
  Recording r;
  r.mirror.fillRect(0, 0, 40, 30);
  // The title, the description and one field value hold characters that need escaping, so both
  // element text and attribute values are covered.
  SvgMeta meta{.title = "Fig & \"1\"", .description = "<desc>",
               .fields = {{"tsy:data_origin", "simulated"}, {"tsy:check_code", "A\"B"}}};
  // The width passed differs from the raster's 40, showing that the header takes its size from the
  // arguments and keeps the fraction.
  EXPECT_EQ(r.recorder.finish(r.raster, 40.5, 30, meta),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"40.5\" height=\"30\" "
            "viewBox=\"0 0 40.5 30\">\n"
            "<title>Fig &amp; &quot;1&quot;</title>\n"
            "<desc>&lt;desc&gt;</desc>\n"
            "<metadata><tsy xmlns=\"https://tessaly.app/ns/tsy\" data-tsy-data-origin=\"simulated\" "
            "data-tsy-check-code=\"A&quot;B\"/></metadata>\n"
            "<rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"#000000\"/>\n"
            "</svg>\n");
}

TEST(SvgRecorder, DataAttributeNames) {
  // A two-byte character such as é is one UTF-16 unit and gives one dash, while the emoji is a
  // surrogate pair and gives two. Counting UTF-8 bytes would give two and four.
  struct Case {
    const char* key;
    const char* name;
  } cases[] = {
      {"tsy:data_origin", "data-tsy-data-origin"},
      {"TSY:Seed", "data-tsy-seed"},
      {"a-1 b", "data-a-1-b"},
      {"é", "data--"},
      {"\xF0\x9F\x98\x80", "data---"},  // one dash per UTF-16 unit
      {"", "data-"},
  };
  for (const Case& c : cases) EXPECT_EQ(svgDataAttributeName(c.key), c.name) << c.key;
}

TEST(SvgRecorder, KeysThatSanitiseAlikeGiveOneAttribute) {
  Recording r;
  // The first three keys all turn into data-tsy-data-origin. XML forbids repeating an attribute in
  // one element, so the first entry wins and later ones are dropped.
  SvgMeta meta{.fields = {{"tsy:data_origin", "simulated"}, {"tsy-data-origin", "forged"},
                          {"TSY:DATA_ORIGIN", "forged"}, {"tsy:seed", "S1"}}};
  std::string svg = r.svg(meta);
  EXPECT_NE(svg.find(R"(<tsy xmlns="https://tessaly.app/ns/tsy" data-tsy-data-origin="simulated" data-tsy-seed="S1"/>)"),
            std::string::npos)
      << svg;
  // Searches the whole document, so a dropped value may not turn up anywhere else either.
  EXPECT_EQ(svg.find("forged"), std::string::npos);
}

TEST(SvgText, EscapingDropsWhatXmlCannotHold) {
  struct Case {
    // A std::string rather than a C string, because one input holds a NUL that would otherwise cut
    // it short; that is also why its length is given.
    std::string in;
    std::string out;
  } cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {std::string("x\x01y\x1f\x7f", 5), "xy\x7f"},
      {"tab\tline\nret\r", "tab\tline\nret\r"},
      {std::string("nul\0!", 5), "nul!"},
      {"\xED\xA0\x80lone", "lone"},        // lone surrogate (WTF-8)
      {"\xEF\xBF\xBEnon\xEF\xBF\xBF", "non"},  // U+FFFE, U+FFFF
      {"\xFFz", "\xEF\xBF\xBDz"},          // malformed byte becomes U+FFFD
      {"组 µ \xF0\x9F\x98\x80", "组 µ \xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeXml(c.in), c.out) << c.in;
}

TEST(SvgText, NumbersAndBase64) {
  // 12.345 * 100 = 1234.5 rounds up to 1235, giving 12.35.
  EXPECT_EQ(svgNumber(12.345), "12.35");
  EXPECT_EQ(svgNumber(-0.001), "0");
  EXPECT_EQ(svgNumber(-0.005), "0");  // ties go up
  // -1.5 rounds up to -1, not away from zero to -2. The case above goes from -0.5 to zero, which
  // must lose its sign.
  EXPECT_EQ(svgNumber(-0.015), "-0.01");
  EXPECT_EQ(svgNumber(3), "3");
  // Large values must be written without an exponent.
  EXPECT_EQ(svgNumber(1e7 + 0.5), "10000000.5");
  std::vector<std::uint8_t> bytes = {'M', 'a', 'n', 'y', '!'};
  // One to three bytes cover the possible endings: two padding signs, one and none. Five bytes
  // then combine a full group with a padded one.
  EXPECT_EQ(base64(std::span(bytes).first(0)), "");
  EXPECT_EQ(base64(std::span(bytes).first(1)), "TQ==");
  EXPECT_EQ(base64(std::span(bytes).first(2)), "TWE=");
  EXPECT_EQ(base64(std::span(bytes).first(3)), "TWFu");
  EXPECT_EQ(base64(bytes), "TWFueSE=");
  // These bits split into the values 62, 63, 62, 63, the two places where the Base64 alphabet uses
  // + and /.
  std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64(high), "+/+/");
}

TEST(SvgRecorder, PlaceholdersTakeThePixelsOfTheFinishedFigure) {
  Recording r;
  std::vector<PanelRect> rects;
  // 36 floats are 4 * 3 pixels with three channels each.
  RasterPanel panel{.id = "gel", .width = 4, .height = 3, .rgb = FloatImage(36, 0.5f), .frameless = true};
  paintRasterPanel(r.mirror, panel, 2, 1, rects);
  RgbaImage before = r.raster.getImageData(2, 1, 4, 3);
  // An overlay painted later, partly over the panel.
  r.mirror.setFillStyle("#ff0000");
  // Covers columns 4 to 8 and rows 2 to 6, so it overlaps the panel's lower right 2 x 2 pixels.
  r.mirror.fillRect(4, 2, 5, 5);
  RgbaImage after = r.raster.getImageData(2, 1, 4, 3);
  // Without a difference between the two snapshots, the test could not tell pixels taken at draw
  // time from pixels taken at finish.
  ASSERT_NE(before.rgba, after.rgba);

  Lines body = bodyOf(r.svg());
  ASSERT_EQ(body.size(), 2u);
  // The image keeps its place before the overlay although its pixels are filled in last.
  EXPECT_EQ(body[0], R"(<image x="2" y="1" width="4" height="3" image-rendering="pixelated" )" + pngHref(after) + "/>");
}

TEST(SvgRecorder, DrawImageEmbedsTheSourceAsDrawn) {
  Recording r;
  // Six floats describe two pixels, red and then blue; embedded as bytes they become 255 and 0
  // with an opaque alpha.
  ImagePrimitive image{.x = 1, .y = 2, .w = 8, .h = 4, .width = 2, .height = 1, .rgb = {1, 0, 0, 0, 0, 1},
                       .smooth = false};
  paintScene(r.mirror, {image});
  image.smooth = true;
  paintScene(r.mirror, {image});
  RgbaImage pixels{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  // The two elements differ only in image-rendering, so smoothing has to be taken for each draw
  // and not once for the figure.
  EXPECT_EQ(bodyOf(r.svg()),
            (Lines{R"(<image x="1" y="2" width="8" height="4" preserveAspectRatio="none" image-rendering="pixelated" )" +
                       pngHref(pixels) + "/>",
                   R"(<image x="1" y="2" width="8" height="4" preserveAspectRatio="none" )" + pngHref(pixels) + "/>"}));
}

TEST(SvgRecorder, ResampledImageEmbedsItsSourceSmoothlyAndRastersTheDrawnPixels) {
  // Drawn pixels: the 2 x 1 source enlarged to 4 x 2 by some resampling of the caller's own.
  ImagePrimitive image{.x = 1, .y = 2, .w = 4, .h = 2, .width = 4, .height = 2,
                       .rgb = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1},
                       .smooth = false,
                       .source = ImageSource{.width = 2, .height = 1, .rgb = {1, 0, 0, 0, 0, 1}}};
  Recording r;
  paintScene(r.mirror, {image});
  // The raster draws the 4 x 2 pixels exactly as without a source.
  FakeSurface plain(40, 30);
  image.source.reset();
  paintScene(plain, {image});
  // Guards the next comparison: two surfaces that never saw an image would also have equal, empty
  // pixels.
  ASSERT_EQ(plain.lastDrawnSource.width, 4);
  EXPECT_EQ(r.raster.lastDrawnSource.rgba, plain.lastDrawnSource.rgba);
  // The last two calls show that the painter draws the image and then turns smoothing on again,
  // leaving later images unaffected.
  EXPECT_EQ(r.raster.calls.back(), "imageSmoothingEnabled=true");
  EXPECT_EQ(r.raster.calls[r.raster.calls.size() - 2], "drawImage 4x2 1 2 4 2");
  // The SVG holds the 2 x 1 source stretched to the drawn size, and without the pixelated hint
  // although the primitive says smooth = false.
  EXPECT_EQ(bodyOf(r.svg()), (Lines{R"(<image x="1" y="2" width="4" height="2" preserveAspectRatio="none" )" +
                                    pngHref(RgbaImage{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}}) + "/>"}));
  // A source whose values do not fill it is ignored: the drawn pixels are embedded.
  Recording broken;
  // A 2 x 2 source needs 12 values and has 3, so the painter must fall back to the 4 x 2 pixels,
  // whose smooth = false brings the pixelated hint back.
  image.source = ImageSource{.width = 2, .height = 2, .rgb = {1, 0, 0}};
  paintScene(broken.mirror, {image});
  EXPECT_NE(bodyOf(broken.svg())[0].find("image-rendering=\"pixelated\""), std::string::npos);
}

// A figure with every primitive kind, a raster panel, clip groups, awkward text and
// metadata; also the scene used to compare direct and mirrored painting.
Scene sampleScene() {
  // The two last primitives have non-finite coordinates and must leave no trace in the output. The
  // first text ends in a control character that XML cannot hold.
  return {
      RectPrimitive{.x = 0, .y = 0, .w = 120, .h = 80, .fill = "#ffffff"},
      LinePrimitive{.x1 = 10, .y1 = 70, .x2 = 110, .y2 = 70, .stroke = "#333333", .width = 1, .dash = {3, 2}},
      RectPrimitive{.x = 20, .y = 30, .w = 15, .h = 40, .fill = "rgba(31,119,180,0.6)", .stroke = "#000000"},
      CirclePrimitive{.cx = 60, .cy = 40, .r = 4.5, .fill = "#d62728", .stroke = "rgb(0,0,0)", .width = 0.75},
      PathPrimitive{.points = {{70, 60}, {80, 20}, {90, 45}}, .close = true, .fill = "rgba(0,0,0,0.1)",
                    .stroke = "#2ca02c", .width = 1.5},
      TextPrimitive{.x = 60, .y = 12, .text = "组 1 & \"A\" <P=<0.05>\x01", .size = 11,
                    .anchor = TextAnchor::Middle, .baseline = TextBaseline::Middle, .fill = "#111111", .weight = 600},
      TextPrimitive{.x = 6, .y = 40, .text = "Signal (a.u.)", .size = 10, .fill = "#111111", .rotate = -90},
      ImagePrimitive{.x = 95, .y = 5, .w = 20, .h = 10, .width = 2, .height = 2,
                     .rgb = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}, .smooth = false},
      LinePrimitive{.x1 = kNaN, .y1 = 0, .x2 = 1, .y2 = 1, .stroke = "#000000"},
      PathPrimitive{.points = {{0, 0}, {std::numeric_limits<double>::infinity(), 1}}, .stroke = "#000000"},
  };
}

void paintSampleFigure(DrawingSurface& s, std::vector<PanelRect>& rects) {
  s.setFillStyle("#ffffff");
  s.fillRect(0, 0, s.width(), s.height());
  // At scale 1.5 the 120 x 80 panel covers 180 x 120 pixels from 4,4, which leaves the right edge
  // free for the raster panel at 190,10.
  paintVectorPanel(s, VectorPanel{.id = "chart", .width = 120, .height = 80, .items = sampleScene()}, 4, 4, 1.5, rects);
  FloatImage gel(30 * 20 * 3);
  // A row has 30 * 3 = 90 values, so the ramp restarts with each row and the rows are equal.
  // Values stay below 1.
  for (std::size_t i = 0; i < gel.size(); ++i) gel[i] = float(i % 90) / 90.0f;
  paintRasterPanel(s, RasterPanel{.id = "gel", .width = 30, .height = 20, .rgb = gel}, 190, 10, rects);
}

TEST(SvgRecorder, FigureIsWellFormedAndRenders) {
  FakeSurface raster(230, 130);
  SvgRecorder recorder(encodeTestPng);
  MirroredSurface mirror(raster, recorder);
  std::vector<PanelRect> rects;
  paintSampleFigure(mirror, rects);
  SvgMeta meta{.title = "Figure \"1\" & <more>", .description = "模拟数据，非实验结果 · SIMULATED",
               .fields = {{"tsy:data_origin", "simulated"}, {"tsy-data-origin", "dup"},
                          {"tsy:purpose", "教学 \"quoted\" <x>\x02"}}};
  std::string svg = recorder.finish(raster, 230, 130, meta);

  EXPECT_EQ(svg.find("NaN"), std::string::npos);
  EXPECT_EQ(svg.find("Infinity"), std::string::npos);
  // The input had P=<0.05, which reaches the element as P < 0.05 before escaping, and the trailing
  // control character is gone.
  EXPECT_NE(svg.find(">组 1 &amp; &quot;A&quot; &lt;P &lt; 0.05&gt;</text>"), std::string::npos) << svg;

  auto file = scratchFile("figure.svg");
  auto png = scratchFile("figure.png");
  auto errors = scratchFile("rsvg.err");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tools open it.
  std::ofstream(file, std::ios::binary) << svg;

  // A missing tool fails the test instead of skipping it.
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xmllint")) << "xmllint (libxml2-utils) is required";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/rsvg-convert")) << "rsvg-convert (librsvg2-bin) is required";
  EXPECT_EQ(run("/usr/bin/xmllint --noout '" + file.string() + "'"), 0) << svg;
  // Error output goes to a file because the converter can succeed and still print warnings, which
  // are checked below.
  EXPECT_EQ(run("/usr/bin/rsvg-convert -o '" + png.string() + "' '" + file.string() + "' 2>'" + errors.string() + "'"),
            0);
  ASSERT_TRUE(std::filesystem::exists(png));
  EXPECT_GT(std::filesystem::file_size(png), 100u);
  EXPECT_EQ(complaints(errors), "") << "rsvg-convert complained";

  // The SVG draws where the raster figure draws: sample the rendering at the circle's
  // centre (panel 60,40 at scale 1.5 from 4,4), inside the translucent bar (over white)
  // and inside the raster panel (its pixel from the finished figure).
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3"));
  // The shell sees the script in double quotes, so the Python inside uses single quotes, and the
  // image path is passed as an argument.
  std::string probe = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                      "print(*im.getpixel((94, 64)), *im.getpixel((44, 80)), *im.getpixel((200, 15)))\" '" +
                      png.string() + "'";
  std::vector<int> sampled;
  // If the command cannot start or prints no numbers, the list stays empty and the size check
  // below reports it.
  if (FILE* pipe = popen(probe.c_str(), "r")) {
    int v = 0;
    while (std::fscanf(pipe, "%d", &v) == 1) sampled.push_back(v);
    pclose(pipe);
  }
  // The bar's colour is 0.6 times the channel plus 0.4 * 255 = 102, so red is 18.6 + 102, about
  // 121. The gel pixel is read from the raster rather than computed.
  RgbaImage gel = raster.getImageData(200, 15, 1, 1);
  // #d62728; 0.6 of #1f77b4 over white = (121, 173, 210); the gel pixel.
  std::vector<int> expected = {0xd6, 0x27, 0x28, 121, 173, 210, gel.rgba[0], gel.rgba[1], gel.rgba[2]};
  // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
  // length.
  ASSERT_EQ(sampled.size(), expected.size()) << "could not sample the rendering";
  // The tolerance of 3 leaves room for rounding in the blending and in the renderer.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sampled[i], expected[i], 3) << "value " << i;
  // Reached only if no assertion above ended the test early; otherwise the files stay behind for
  // inspection.
  std::filesystem::remove_all(file.parent_path());
}

TEST(MirroredSurface, SurfaceSeesExactlyTheDirectCalls) {
  FakeSurface direct(230, 130);
  std::vector<PanelRect> directRects;
  paintSampleFigure(direct, directRects);

  FakeSurface raster(230, 130);
  SvgRecorder recorder(encodeTestPng);
  MirroredSurface mirror(raster, recorder);
  std::vector<PanelRect> mirroredRects;
  paintSampleFigure(mirror, mirroredRects);

  // The logs must match entry by entry, so recording may neither add, drop nor reorder a logged
  // call on the real surface.
  EXPECT_EQ(raster.calls, direct.calls);
  EXPECT_EQ(raster.getImageData(0, 0, 230, 130).rgba, direct.getImageData(0, 0, 230, 130).rgba);
  ASSERT_EQ(mirroredRects.size(), 2u);
  EXPECT_EQ(mirroredRects[1].id, "gel");
}

TEST(MirroredSurface, ReadsReachTheSurfaceOnlyAndRefusedWritesAreNotRecorded) {
  Recording r;
  DrawingSurface& s = r.mirror;
  TextMetrics m = s.measureText("组 1");
  // Three UTF-16 units at the fake's 6 pixels each, which shows that the surface answered and not
  // the recorder.
  EXPECT_EQ(m.width, 18);
  EXPECT_EQ(m.ascent, 8);
  s.getImageData(0, 0, 2, 2);
  RgbaImage blank = s.createImageData(3, 2);
  EXPECT_EQ(blank.rgba.size(), 24u);
  EXPECT_EQ(s.createScratch(2, 2)->width(), 2);
  EXPECT_EQ(s.width(), 40);

  s.setLineWidth(2);
  s.setLineWidth(0);  // the surface refuses it, so the recorder keeps 2
  EXPECT_EQ(s.lineWidth(), 2);
  s.setFillStyle("#123456");
  EXPECT_EQ(s.fillStyle(), "#123456");
  s.strokeRect(0, 0, 1, 1);
  // A single element proves that measuring, reading pixels and making scratch surfaces recorded
  // nothing. Its stroke width of 2 proves that the refused 0 was not recorded.
  EXPECT_EQ(bodyOf(r.svg()),
            (Lines{R"(<rect x="0" y="0" width="1" height="1" fill="none" stroke="#000000" stroke-width="2"/>)"}));
}

}  // namespace
}  // namespace tsy
