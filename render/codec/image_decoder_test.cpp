/*
 * Checks the PNG and JPEG decoders and the header inspector against small sample files and
 * hand-written byte arrays. The decoding tests compare pixels, exactly for PNG and within a
 * tolerance for JPEG, and compare failures by the text a user would read. The header tests compare
 * single facts and then cut files at each length to show that inspection does not throw.
 */
#include "render/codec/image_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/base/failure.h"
#include "render/codec/image_header.h"
#include "render/codec/test_support.h"

namespace tsy {
namespace {

using codec_test::testInput;

// Spelled out here instead of taken from decode_messages.h, so a changed text there makes these
// tests fail.
const std::string kUnreadable = "这个文件读不成图片。支持 PNG、JPEG 及 8/16-bit 无压缩/Deflate 科学 TIFF";
const std::string kTooLarge = "图片超过 4000 万像素";

// Turns the outcome into a string, so that success and failure fit one comparison. Only Failure is
// caught; another exception type escapes and fails the running test.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// Every pixel within tolerance of one colour.
void expectUniform(const DecodedImage& image, std::array<int, 4> rgba, int tolerance) {
  // The bytes repeat red, green, blue, alpha, so i % 4 picks the expected channel. The first byte
  // out of tolerance ends this helper, not the test that called it.
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    ASSERT_LE(std::abs(image.rgba[i] - rgba[i % 4]), tolerance) << "byte " << i;
  }
}

TEST(ImageDecoder, PngVariantsBecomeRgba) {
  // The four samples are multiples of 257, the factor between 8-bit and 16-bit full scale, so
  // scaling is exact: 32896 / 257 = 128.
  const auto grey16 = decodeImage(testInput("png-grey16.png"));  // 0, 257, 32896, 65535
  ASSERT_EQ(grey16.width, 4u);
  EXPECT_EQ(grey16.rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 1, 1, 1, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
  const auto palette = decodeImage(testInput("png-palette-trns.png"));
  // The third entry is fully transparent yet keeps its blue: colour is neither cleared nor
  // multiplied by alpha.
  EXPECT_EQ(palette.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0}));
  const auto interlaced = decodeImage(testInput("png-interlaced.png"));
  ASSERT_EQ(interlaced.width, 9u);
  ASSERT_EQ(interlaced.height, 9u);
  for (std::uint32_t y = 0; y < 9; ++y) {
    for (std::uint32_t x = 0; x < 9; ++x) {
      const std::uint8_t* p = interlaced.rgba.data() + (y * 9 + x) * 4;
      // Integer division sets the expected ramp: x = 1 gives 255 / 8 = 31 and x = 8 gives 255.
      // Both sides are widened to int, which also makes a mismatch print as numbers.
      ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                (std::array<int, 4>{static_cast<int>(x * 255 / 8), static_cast<int>(y * 255 / 8), 128, 255}));
    }
  }
}

TEST(ImageDecoder, JpegVariantsBecomeRgba) {
  // JPEG stores no alpha, so the 255 in each expected colour checks the value the decoder fills
  // in.
  expectUniform(decodeImage(testInput("jpeg-grey.jpg")), {200, 200, 200, 255}, 1);
  expectUniform(decodeImage(testInput("jpeg-rgb.jpg")), {200, 40, 90, 255}, 3);
  expectUniform(decodeImage(testInput("jpeg-cmyk.jpg")), {255, 0, 0, 255}, 3);  // Adobe CMYK (0, 255, 255, 0)
  const auto progressive = decodeImage(testInput("jpeg-progressive.jpg"));
  ASSERT_EQ(progressive.width, 24u);
  ASSERT_EQ(progressive.height, 16u);
  // The gradient's far corner: red 255, green 255, blue 128, within JPEG error.
  const std::uint8_t* corner = progressive.rgba.data() + (15 * 24 + 23) * 4;
  // Pixel 15 x 24 + 23 = 383 is the last of the 24 x 16, so a lost last row or column would show
  // here.
  EXPECT_GT(corner[0], 235);
  EXPECT_GT(corner[1], 235);
  EXPECT_NEAR(corner[2], 128, 12);
}

// Inputs that are damaged or ask for too much memory: each stays a small file and is replayed.
TEST(ImageDecoder, RefusesDamagedAndOversizedFiles) {
  struct Case {
    const char* file;
    std::string message;
  };
  // The two messages tell the causes apart: the size limit has its own text, while damage and
  // unsupported formats share the other. The TIFF matches neither signature, so decodeImage
  // refuses it without calling a decoder.
  const std::vector<Case> cases = {
      {"png-oversized-header.png", kTooLarge},
      {"png-truncated-idat.png", kUnreadable},
      {"png-lying-header.png", kUnreadable},
      {"jpeg-oversized-header.jpg", kTooLarge},
      {"jpeg-truncated.jpg", kUnreadable},
      {"tiff-lzw.tif", kUnreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf([&] { decodeImage(testInput(c.file)); }), c.message) << c.file;
  EXPECT_EQ(messageOf([] { decodeImage({}); }), kUnreadable);
  // Called directly because decodeImage wants at least 8 bytes before it chooses PNG; these 4
  // would never reach decodePng through it.
  EXPECT_EQ(messageOf([] { decodePng(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}); }), kUnreadable);
  EXPECT_EQ(messageOf([] { decodeJpeg(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}); }), kUnreadable);
  // 8000 x 5000 is exactly 40,000,000, which is still accepted; one more row makes 40,008,000 and
  // fails.
  EXPECT_EQ(messageOf([] { requireImageWithinLimit(8000, 5000); }), "(no failure)");
  EXPECT_EQ(messageOf([] { requireImageWithinLimit(8000, 5001); }), kTooLarge);
}

TEST(ImageHeader, ReadsFormatDepthChannelsAndDpi) {
  // A JFIF segment with unit 2 and density 118, so 118 x 2.54 = 299.72 rounds to 300 dpi. Its
  // length 16 leads to index 20, where an extra 0xFF precedes the 0xFF 0xC0 frame marker; the
  // frame then gives depth 12 and 3 channels.
  const std::vector<std::uint8_t> dotsPerCm = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 2, 0, 118, 0,
                                               118, 0, 0, 0xFF, 0xFF, 0xC0, 0, 17, 12, 0, 16, 0, 16, 3};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ImageHeader header;
  };
  // The palette file reports the 2 bits of its stored indices but the 3 channels of its colours.
  // The JPEG without a frame falls back to 8 bits and 3 channels, and the PNG cut to 4 bytes is
  // not recognised as one.
  const std::vector<Case> cases = {
      {"16-bit grey png", testInput("png-grey16.png"), {"png", 16, 1, std::nullopt}},
      {"2-bit palette png", testInput("png-palette-trns.png"), {"png", 2, 3, std::nullopt}},
      {"jfif 300 dpi", testInput("jpeg-rgb.jpg"), {"jpeg", 8, 3, 300}},
      {"grey jpeg", testInput("jpeg-grey.jpg"), {"jpeg", 8, 1, std::nullopt}},
      {"dots per cm, fill byte, 12-bit", dotsPerCm, {"jpeg", 12, 3, 300}},
      {"jpeg without frame", {0xFF, 0xD8, 0xFF, 0xD9}, {"jpeg", 8, 3, std::nullopt}},
      {"tiff", testInput("tiff-grey16-be.tif"), {"other", std::nullopt, std::nullopt, std::nullopt}},
      {"short png", {0x89, 'P', 'N', 'G'}, {"other", std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const ImageHeader h = inspectImageHeader(c.bytes);
    EXPECT_EQ(h.format, c.header.format) << c.name;
    EXPECT_EQ(h.bitDepth, c.header.bitDepth) << c.name;
    EXPECT_EQ(h.channels, c.header.channels) << c.name;
    EXPECT_EQ(h.dpi, c.header.dpi) << c.name;
  }
}

TEST(ImageHeader, NeverFailsOnAnyPrefix) {
  for (const char* file : {"jpeg-rgb.jpg", "png-itxt-language.png", "jpeg-progressive.jpg"}) {
    const auto bytes = testInput(file);
    // Includes the empty prefix and the whole file. Each cut moves the end of the data into a
    // different field, where a read without a has() check before it would throw.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      EXPECT_NO_THROW(inspectImageHeader(std::span(bytes).first(n))) << file << " cut at " << n;
    }
  }
}

}  // namespace
}  // namespace tsy
