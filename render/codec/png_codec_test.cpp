/*
 * Checks the PNG writer and the chunk and text readers for exact bytes, chunk order and failure
 * messages. The usual path encodes a small image with encodePng and reads it back through
 * readPngChunks or readPngText, while zlib, libpng and pngcheck judge the same output
 * independently. Failure messages are compared in full through messageOf, so rewording one in the
 * codec means changing it here too. A stored file covers text forms that encodePng does not write.
 */
#include "render/codec/png_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>

#include "engine/base/failure.h"
#include "render/codec/image_decoder.h"
#include "render/codec/image_header.h"
#include "render/codec/test_support.h"

namespace tsy {
namespace {

using test_support::TempDir;

// size is the room offered to zlib, not the expected length: uncompress writes the real count back
// into length, and the resize cuts to it. Callers offer more than they expect, so surplus bytes
// show up in the comparison.
std::vector<std::uint8_t> inflateAll(const std::vector<std::uint8_t>& z, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  uLongf length = size;
  EXPECT_EQ(uncompress(out.data(), &length, z.data(), z.size()), Z_OK);
  out.resize(length);
  return out;
}

// Each channel has its own formula, so swapped channels change the bytes. The casts wrap modulo
// 256, which exercises the filter's wrapping: in row 0, red goes from 222 at x = 6 to 259 - 256 =
// 3 at x = 7.
std::vector<std::uint8_t> checkerboard(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 37 + y);
      p[1] = static_cast<std::uint8_t>((x ^ y) * 11);
      p[2] = static_cast<std::uint8_t>(255 - y * 5);
      p[3] = static_cast<std::uint8_t>(x * 3);  // dropped by the writer
    }
  }
  return rgba;
}

// The marker returned at the end makes a missing throw fail the comparison with a readable value.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(PngEncode, OneWhitePixelIsOneSubFilteredScanline) {
  const std::vector<std::uint8_t> white = {255, 255, 255, 255};
  const auto png = encodePng(white, 1, 1);
  const auto chunks = readPngChunks(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(inflateAll(chunks[1].data, 16), (std::vector<std::uint8_t>{1, 255, 255, 255}));
  EXPECT_EQ(chunks[2].type, "IEND");
}

// The second pixel is stored as differences to the first: 5 - 10 = -5 becomes 251, 100 - 200 =
// -100 becomes 156, and 255 - 0 stays 255.
TEST(PngEncode, SubFilterWrapsModulo256) {
  const std::vector<std::uint8_t> rgba = {10, 200, 0, 0, 5, 100, 255, 0};
  const auto idat = readPngChunks(encodePng(rgba, 2, 1))[1].data;
  EXPECT_EQ(inflateAll(idat, 16), (std::vector<std::uint8_t>{1, 10, 200, 0, 251, 156, 255}));
}

TEST(PngEncode, ChunkOrderTextAndResolution) {
  PngEncodeOptions options;
  options.dpi = 300;
  options.text = {{"Title", "图 1"}, {"tsy:data_origin", "simulated"}};
  const auto chunks = readPngChunks(encodePng(checkerboard(3, 2), 3, 2, options));
  std::vector<std::string> types;
  for (const auto& c : chunks) types.push_back(c.type);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "iTXt", "iTXt", "IDAT", "IEND"}));
  // 300 / 0.0254 is 11811.02, rounded to 11811 = 0x2E23 pixels per metre for both axes; the last
  // byte names the metre as unit.
  EXPECT_EQ(chunks[1].data, (std::vector<std::uint8_t>{0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}));  // 11811
  const std::string title(chunks[2].data.begin(), chunks[2].data.end());
  // The explicit length keeps the embedded zeros, at which a plain C string would end: 5 bytes of
  // keyword, 5 zeros and 5 bytes of text, whose first character takes three bytes.
  EXPECT_EQ(title, std::string("Title\0\0\0\0\0图 1", 15));
}

TEST(PngEncode, KeywordsAreSanitisedAndCut) {
  struct Case {
    std::string key;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"tsy:data_origin", "tsy:data_origin"},
      {"größe", "gr__e"},             // one "_" per character, not per byte
      {"a\tb~", "a_b~"},              // control characters too
      {"x😀", "x__"},                  // a character outside the BMP counts as two units
      {std::string(100, 'k'), std::string(79, 'k')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pngKeyword(c.key), c.written) << c.key;
    PngEncodeOptions options;
    options.text = {{c.key, "v"}};
    const auto text = readPngText(encodePng(checkerboard(1, 1), 1, 1, options));
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].first, c.written);
  }
}

TEST(PngEncode, RefusesWhatAPngCannotHold) {
  const auto rgba = checkerboard(2, 2);
  EXPECT_EQ(messageOf([&] { encodePng(rgba, 2, 3); }), "encodePng: buffer size does not match dimensions");
  EXPECT_EQ(messageOf([&] { encodePng(std::vector<std::uint8_t>(15), 2, 2); }),
            "encodePng: buffer size does not match dimensions");
  // An empty buffer agrees with 0 x 0, so this passes the size check and reaches the range check
  // behind it.
  EXPECT_EQ(messageOf([&] { encodePng({}, 0, 0); }), "encodePng: width and height must lie in 1..2147483647");
  // 4294967295 x 2 x 4 bytes would wrap a 32-bit product to a small size.
  EXPECT_EQ(messageOf([&] { encodePng(rgba, 0xFFFFFFFFu, 0x40000000u); }),
            "encodePng: buffer size does not match dimensions");
  // Zero and -72 give less than 1 pixel per metre, 1e12 gives about 3.9e13, above the 31-bit
  // limit, and NaN fails every comparison, so the range test must refuse whatever does not satisfy
  // it.
  for (const double dpi : {0.0, -72.0, 1e12, std::nan("")}) {
    PngEncodeOptions options;
    options.dpi = dpi;
    EXPECT_EQ(messageOf([&] { encodePng(rgba, 2, 2, options); }), "encodePng: dpi out of range") << dpi;
  }
  // The last key is acceptable as given, but the cut to 79 characters leaves 78 letters and a
  // trailing space. Validity is judged after the cut, and the message quotes the cut form.
  for (const std::string& key : std::vector<std::string>{"", " lead", "trail ", "two  spaces", std::string(78, 'k') + " tail"}) {
    PngEncodeOptions bad;
    bad.text = {{key, "x"}};
    EXPECT_EQ(messageOf([&] { encodePng(rgba, 2, 2, bad); }),
              "encodePng: text key \"" + pngKeyword(key) + "\" is not a valid PNG keyword");
  }
}

TEST(PngEncode, ExportLevelDropsAboveEightMillionPixels) {
  EXPECT_EQ(exportDeflateLevel(4000, 2000), 6);
  EXPECT_EQ(exportDeflateLevel(4000, 2001), 3);
}

// libpng reads the output here, so a mistake shared by the codec's own writer and chunk reader
// would still show. The last piece of the large image holds 400 - 3 * 116 = 52 rows.
TEST(PngEncode, RoundTripsThroughLibpng) {
  struct Case {
    std::uint32_t w, h;
    int level;
  };
  // 3000 x 400 spans four deflate pieces (116 rows each) with a partial last one.
  for (const Case c : {Case{37, 11, 0}, Case{37, 11, 1}, Case{37, 11, 6}, Case{37, 11, 9}, Case{3000, 400, 0},
                       Case{3000, 400, 6}}) {
    const auto rgba = checkerboard(c.w, c.h);
    PngEncodeOptions options;
    options.level = c.level;
    const DecodedImage image = decodePng(encodePng(rgba, c.w, c.h, options));
    ASSERT_EQ(image.width, c.w);
    ASSERT_EQ(image.height, c.h);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      ASSERT_EQ(image.rgba[i], i % 4 == 3 ? 255 : rgba[i]) << c.w << " x " << c.h << " level " << c.level << " byte " << i;
    }
  }
}

TEST(PngEncode, PngcheckAcceptsTheFileAndListsTextAndResolution) {
  const std::string pngcheck = "/usr/bin/pngcheck";
  ASSERT_TRUE(std::filesystem::exists(pngcheck)) << "pngcheck is part of the development tools";
  PngEncodeOptions options;
  options.dpi = 300;
  options.text = {{"Title", "Figure"},
                  {"Description", "模拟数据，非实验结果 · SIMULATED / Simulated data, not experimental results"},
                  {"tsy:data_origin", "simulated"},
                  {"tsy:check_code", "7K2M-Q9XA"}};
  const TempDir dir("pngcheck");
  const auto file = dir.write("pngcheck.png", encodePng(checkerboard(40, 30), 40, 30, options));
  // -t lists the text entries; -v adds the chunk walk with the pHYs resolution. pngcheck 3.0.3 prints
  // iTXt keywords (not their text) and counts one byte more than the text holds, for any writer.
  const auto result = test_support::runCommand(pngcheck + " -vt " + file.string());
  EXPECT_EQ(result.status, 0) << result.output;
  // Offset 0x25 is 37: 8 bytes of signature, 25 of IHDR, and the 4-byte length that precedes the
  // type name.
  for (const char* expected : {"keyword: Title\n    uncompressed, no language tag\n    no translated keyword, 7 bytes",
                               "keyword: Description\n", "keyword: tsy:data_origin\n", "keyword: tsy:check_code\n",
                               "chunk pHYs at offset 0x00025, length 9: 11811x11811 pixels/meter (300 dpi)",
                               "No errors detected"}) {
    EXPECT_NE(result.output.find(expected), std::string::npos) << expected << " missing in:\n" << result.output;
  }
}

TEST(PngRead, TextReaderHandlesLanguageTagsAndDeflatedText) {
  // Made by make_test_inputs.py: an iTXt with language "zh-CN" and a translated keyword, a
  // deflated iTXt, and a tEXt chunk that the reader leaves alone.
  const auto text = readPngText(codec_test::testInput("png-itxt-language.png"));
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0], (std::pair<std::string, std::string>{"tsy:seed", "QP-2026-7F3A"}));
  EXPECT_EQ(text[1], (std::pair<std::string, std::string>{"tsy:data_origin", "simulated"}));
}

// The second "a" replaces the value but keeps the first one's place, so "a" still comes before
// "b".
TEST(PngRead, LaterDuplicatesOverwriteInPlace) {
  PngEncodeOptions options;
  options.text = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  const auto text = readPngText(encodePng(checkerboard(1, 1), 1, 1, options));
  EXPECT_EQ(text, (PngTextMap{{"a", "3"}, {"b", "2"}}));
  EXPECT_EQ(*findPngText(text, "b"), "2");
  EXPECT_EQ(findPngText(text, "c"), nullptr);
}

TEST(PngRead, DamagedFilesGiveTheirMessages) {
  PngEncodeOptions options;
  options.text = {{"tsy:seed", "QP-2026-7F3A"}};
  const auto good = encodePng(checkerboard(8, 8), 8, 8, options);
  const auto idatAt = static_cast<std::size_t>(std::search(good.begin(), good.end(), std::begin("IDAT"),
                                                           std::begin("IDAT") + 4) - good.begin());

  auto flippedIdat = good;
  flippedIdat[idatAt + 6] ^= 0x01;
  auto flippedText = good;
  // Byte 45 is the fifth keyword byte, since the iTXt data starts at 8 + 25 + 8 = 41; the flip
  // turns "s" into "S".
  flippedText[45] ^= 0x20;
  auto badSignature = good;
  badSignature[1] = 'Q';
  auto hugeLength = good;
  // The length precedes the type with its highest byte first, so this sets bit 31. The walk tests
  // the range before slicing the data, hence the range message and not the truncation one.
  hugeLength[idatAt - 4] = 0x80;
  auto noZero = good;  // the iTXt keyword loses its terminator: rebuilt with a valid CRC below
  {
    const std::vector<std::uint8_t> data = {'k', 'e', 'y'};
    std::vector<std::uint8_t> chunk = {0, 0, 0, 3, 'i', 'T', 'X', 't', 'k', 'e', 'y'};
    // A PNG CRC covers type and data but not the length, hence the start at + 4. It has to match,
    // or the walk would stop before the text parser sees the chunk.
    const uLong crc = crc32(crc32(0, chunk.data() + 4, 4), data.data(), 3);
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> s));
    noZero.insert(noZero.begin() + 33, chunk.begin(), chunk.end());
  }

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // The two cuts differ in where they fall: one inside the IDAT data, the other on a chunk
  // boundary, because an empty IEND takes 4 + 4 + 4 = 12 bytes.
  const std::vector<Case> cases = {
      {"idat byte", flippedIdat, "bad CRC in IDAT chunk"},
      {"text byte", flippedText, "bad CRC in iTXt chunk"},
      {"signature", badSignature, "not a PNG"},
      {"empty", {}, "not a PNG"},
      {"cut in IDAT", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(idatAt) + 10),
       "truncated PNG: a chunk runs past the end of the file"},
      {"no IEND", std::vector<std::uint8_t>(good.begin(), good.end() - 12),
       "truncated PNG: the file ends before its IEND chunk"},
      {"length over 2^31", hugeLength, "bad PNG: IDAT chunk length out of range"},
      {"iTXt without terminator", noZero, "malformed iTXt chunk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf([&] { readPngText(c.bytes); }), c.message) << c.name;
  }
  EXPECT_EQ(messageOf([&] { readPngChunks(flippedIdat); }), "bad CRC in IDAT chunk");
}

// 11811 pixels per metre are 299.9994 dpi, so the inspector has to round to give 300 back.
TEST(PngRead, InspectorReadsBackTheWrittenDpi) {
  PngEncodeOptions options;
  options.dpi = 300;
  const ImageHeader header = inspectImageHeader(encodePng(checkerboard(2, 2), 2, 2, options));
  EXPECT_EQ(header.format, "png");
  EXPECT_EQ(header.bitDepth, 8u);
  EXPECT_EQ(header.channels, 3u);
  EXPECT_EQ(header.dpi, 300u);
}

}  // namespace
}  // namespace tsy
