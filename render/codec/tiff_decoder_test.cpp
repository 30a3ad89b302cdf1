/*
 * Checks the baseline decoder against pixels known in advance: output of the OME-TIFF writers, a
 * TIFF assembled by hand and stored inputs holding arithmetic sequences. The row form is compared
 * with the whole-image form on the same file, so an error common to both shows only in the tests
 * of exact values. Bytes that are no TIFF must give an empty optional, while a TIFF that cannot be
 * read must throw a Failure with the exact text listed.
 */
#include "render/codec/tiff_decoder.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/failure.h"
#include "render/codec/ome_tiff_writer.h"
#include "render/codec/test_support.h"

namespace tsy {
namespace {

using codec_test::testInput;

// Only Failure is caught; another exception type escapes and fails the test. A call that returns
// normally, even with an empty optional, gives "(no failure)" and so cannot match an expected
// message.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(BaselineTiff, DeclinesWhatIsNotATiff) {
  // The 15 bytes of 0x49 start with the "II" byte-order mark but have no 42 after it. The last
  // case is 16 bytes long and carries 43 there, the number of BigTIFF.
  const std::vector<std::vector<std::uint8_t>> others = {
      {}, std::vector<std::uint8_t>(15, 0x49), testInput("jpeg-rgb.jpg"), testInput("png-grey16.png"),
      {'I', 'I', 0x2B, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& bytes : others) EXPECT_FALSE(decodeBaselineTiff(bytes).has_value());
}

TEST(BaselineTiff, ReadsOwnRgbOmeTiffWithDpi) {
  OmeImageRecord r;
  r.width = 2;
  r.height = 2;
  r.physicalSizeUmX = 0.5;  // 20,000 pixels per cm = 50,800 dpi
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const auto image = decodeBaselineTiff(writeRgbOmeTiff(r, std::span<const std::uint8_t>(rgb)));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->bitDepth, 8u);
  EXPECT_EQ(image->channels, 3u);
  EXPECT_EQ(image->dpi, 50800u);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}));
  // Pure red gives its weight alone; pixel 3 gives (2.126 + 14.304 + 2.166) / 255, about 0.0729.
  EXPECT_FLOAT_EQ(image->grey[0], 0.2126f);
  EXPECT_FLOAT_EQ(image->grey[1], 0.7152f);
  EXPECT_FLOAT_EQ(image->grey[3], static_cast<float>((0.2126 * 10 + 0.7152 * 20 + 0.0722 * 30) / 255));
}

TEST(BaselineTiff, SixteenBitPlanesKeepFullPrecision) {
  OmeStackRecord r;
  r.width = 3;
  r.height = 1;
  r.valueScale.kind = OmeValueScale::Kind::uint16;
  // 257 is 65535 / 255, so it lands exactly on 8-bit level 1 and the check does not depend on how
  // the decoder rounds.
  const std::vector<std::uint16_t> plane = {0, 257, 65535};
  r.planes = {std::span<const std::uint16_t>(plane)};
  const auto image = decodeBaselineTiff(write16BitOmeTiff(r));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->bitDepth, 16u);
  EXPECT_EQ(image->channels, 1u);
  EXPECT_EQ(image->grey, (std::vector<float>{0, 257.0f / 65535, 1}));
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{0, 0, 0, 255, 1, 1, 1, 255, 255, 255, 255, 255}));
  EXPECT_EQ(image->dpi, 25400u);  // 1 µm per pixel
}

// Files written by tifffile (make_test_inputs.py): Deflate with horizontal differencing.
TEST(BaselineTiff, UndoesHorizontalDifferencing) {
  const auto rgb = decodeBaselineTiff(testInput("tiff-rgb16-deflate-predictor.tif"));
  ASSERT_TRUE(rgb.has_value());
  ASSERT_EQ(rgb->width, 5u);
  ASSERT_EQ(rgb->height, 6u);
  for (std::size_t p = 0; p < 30; ++p) {
    // Sample n, counted through channels and rows, holds n * 97. The largest is 89 * 97 = 8633, so
    // the modulo changes nothing here.
    const double r = (p * 3 * 97 % 65536) / 65535.0;
    const double g = ((p * 3 + 1) * 97 % 65536) / 65535.0;
    const double b = ((p * 3 + 2) * 97 % 65536) / 65535.0;
    ASSERT_EQ(rgb->grey[p], static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b)) << p;
  }
  const auto grey = decodeBaselineTiff(testInput("tiff-grey8-be-deflate-predictor.tif"));
  ASSERT_TRUE(grey.has_value());
  ASSERT_EQ(grey->width, 7u);
  // Each row of 7 starts again near zero: p = 6 holds 222 and p = 7 holds 259 % 256 = 3. A running
  // sum carried over from the row before would give 225 there.
  for (std::size_t p = 0; p < 28; ++p) ASSERT_EQ(grey->rgba[p * 4], p * 37 % 256) << p;
}

TEST(BaselineTiff, WhiteIsZeroInverts) {
  // Hand-built: 2 x 1 grey, photometric 0, values 0 and 255.
  std::vector<std::uint8_t> tif = {'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0};
  // Appends one 12-byte little-endian entry with a count of 1. Only the low 16 bits of value are
  // stored, enough for the numbers used here.
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    for (const std::uint32_t v : {std::uint32_t{tag}, std::uint32_t{type}}) tif.insert(tif.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    tif.insert(tif.end(), {1, 0, 0, 0, std::uint8_t(value), std::uint8_t(value >> 8), 0, 0});
  };
  entry(256, 3, 2);
  entry(257, 3, 1);
  entry(258, 3, 8);
  entry(262, 3, 0);
  // The pixels follow the header, the entry count, six entries and the next offset: 8 + 2 + 72 + 4
  // = 86. Another entry would change both this 6 and the count in the header bytes above.
  entry(273, 4, 8 + 2 + 6 * 12 + 4);
  entry(279, 4, 2);
  tif.insert(tif.end(), {0, 0, 0, 0, 0, 255});
  tif.resize(16 > tif.size() ? 16 : tif.size());
  const auto image = decodeBaselineTiff(tif);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->grey, (std::vector<float>{1, 0}));
  EXPECT_FALSE(image->dpi.has_value());
}

// The row form hands over every row once, in order, after the facts and without the RGBA.
TEST(BaselineTiff, RowsArriveInOrderAfterTheFacts) {
  struct Rows : TiffRowSink {
    std::vector<std::string> events;
    std::vector<float> grey;
    std::vector<std::uint8_t> rgb;
    bool stop = false;
    void begin(const BaselineTiffImage& facts) override {
      events.push_back("begin " + std::to_string(facts.width) + "x" + std::to_string(facts.height));
      if (stop) throw Failure("stopped");
    }
    void row(std::uint32_t y, std::span<const float> g, std::span<const std::uint8_t> c) override {
      events.push_back("row " + std::to_string(y) + " " + std::to_string(g.size()) + " " + std::to_string(c.size()));
      grey.insert(grey.end(), g.begin(), g.end());
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  };
  const auto bytes = testInput("tiff-rgb16-deflate-predictor.tif");
  Rows rows;
  const auto facts = decodeBaselineTiffRows(bytes, rows);
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->rgba.empty() && facts->grey.empty());
  std::vector<std::string> expected = {"begin 5x6"};
  for (int y = 0; y < 6; ++y) expected.push_back("row " + std::to_string(y) + " 5 15");
  EXPECT_EQ(rows.events, expected);
  const auto whole = decodeBaselineTiff(bytes);
  EXPECT_EQ(rows.grey, whole->grey);
  for (std::size_t p = 0; p < 30; ++p) ASSERT_EQ(rows.rgb[p * 3 + 1], whole->rgba[p * 4 + 1]) << p;

  Rows stopped;
  stopped.stop = true;
  EXPECT_EQ(messageOf([&] { decodeBaselineTiffRows(bytes, stopped); }), "stopped");
  // The sink records its event before it throws, so a single event means begin was reached and no
  // row followed.
  EXPECT_EQ(stopped.events.size(), 1u);
}

// Every file here once fooled or could fool a reader; each must give its message.
TEST(BaselineTiff, RefusesWhatItCannotReadExactly) {
  // Messages are compared whole, so a change of wording in the decoder has to be made here too.
  struct Case {
    const char* file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"tiff-lzw.tif", "压缩格式暂仅支持无压缩或 Deflate 科学 TIFF；LZW TIFF 请另存为无压缩 TIFF 或 16-bit PNG"},
      {"tiff-bits12.tif", "TIFF 位深为 12-bit，目前支持 8-bit 与 16-bit 科学灰度/RGB TIFF"},
      {"tiff-signed.tif", "有符号整数 TIFF 暂不支持；请另存为无符号 8-bit 或 16-bit TIFF"},
      {"tiff-float.tif", "浮点 TIFF 暂不支持；请另存为 8-bit 或 16-bit 整数 TIFF"},
      {"tiff-palette.tif", "调色板（索引色）TIFF 暂不支持；请另存为灰度或 RGB TIFF"},
      {"tiff-planar.tif", "TIFF 的颜色通道分平面存放（PlanarConfiguration=2），暂不支持；请另存为通道交错存放的 TIFF"},
      {"tiff-float-predictor.tif", "TIFF 预测器（Predictor=3）暂不支持；请另存为无预测器的 TIFF"},
      {"tiff-strip-out-of-bounds.tif", "TIFF 数据条带越界"},
      {"tiff-strip-count-too-long.tif", "TIFF 数据条带越界"},
      {"tiff-short-strip.tif", "TIFF 像素数据不完整：数据条带比图像尺寸短，文件可能被截断"},
      {"tiff-oversized-header.tif", "图片超过 4000 万像素"},
      {"tiff-deflate-corrupt.tif", "TIFF 的 Deflate 数据已损坏，无法解压"},
      {"tiff-ifd-out-of-range.tif", "TIFF 文件头损坏：第一个图像目录（IFD）不在文件范围内"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageOf([&] { decodeBaselineTiff(testInput(c.file)); }), c.message) << c.file;
  }
}

}  // namespace
}  // namespace tsy
