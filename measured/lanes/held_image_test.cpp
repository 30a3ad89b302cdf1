/*
 * Exercises image import through loadHeldImage, with files read from the test-inputs directory or
 * assembled in memory by the small TIFF and PNG builders here. The tests keep two outcomes apart:
 * a file that cannot be measured throws Failure, whose text messageOf turns into a comparable
 * string, while a simulated or already known image comes back with its pixels and `refused` set.
 * The builders can write a header that claims a size without any pixels behind it, which lets
 * limits be tested without large files. Fingerprint tests compute perceptualHash directly from
 * decoded pixels and alter it with flipBits to probe the matching distance.
 */
#include "measured/lanes/held_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/failure.h"
#include "engine/provenance/digests.h"
#include "render/codec/image_decoder.h"
#include "render/codec/ome_tiff_writer.h"
#include "render/codec/png_codec.h"
#include "render/codec/tiff_decoder.h"
#include "render/codec/zlib_stream.h"
#include "test_support/scratch_files.h"

namespace tsy::measured {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// Compared as a whole sentence, so a change of wording in the loader has to be made here too. The
// seed slot reads 未知 when the file carries no seed.
const std::string kSimulatedNoSeed = "这张图是本工具导出的模拟图（文件里写着 data_origin=simulated，种子 未知），没有可以测量的实验信号。";
const std::string kFingerprint = "这张图和本机导出过的一张模拟图一样（按图像指纹比对），没有可以测量的实验信号。";

// TSY_LANES_DIR is not defined in this file; the build has to supply it as a path string.
Bytes input(const std::string& name) { return test_support::readBytes(std::filesystem::path(TSY_LANES_DIR) / "test-inputs" / name); }

// Catches Failure alone: an exception of another type escapes and fails the test. The fixed text
// for success lets an accepted input be checked with the same string comparison as a refused one.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// `known` is a by-value parameter, so the span made from it stays valid for the whole call.
HeldImage load(const Bytes& bytes, std::vector<std::string> known = {}) { return loadHeldImage("x", bytes, known); }

// Low byte first, as the "II" header written by tiffOf announces: 0x0102 becomes 02 01. Higher
// bits of `v` are dropped.
void put16(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// A little-endian 8-bit TIFF with one uncompressed strip (empty pixels: a header that only
// claims its size) and, when given, a description and a Software tag.
Bytes tiffOf(std::uint32_t width, std::uint32_t height, int samples, const Bytes& pixels, const std::string& description = {},
             const std::string& software = {}) {
  // One 12-byte directory record before it is written. When `data` is set, `count` and `value` are
  // ignored: the count comes from the data's length and the value field becomes an offset.
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::uint32_t value;                // inline value
    std::optional<std::string> data;  // stored after the directory
  };
  // TIFF wants directory entries in ascending tag order, so the optional tags 270 and 305 are
  // pushed at their place in the sequence instead of at the end.
  std::vector<Entry> entries = {{256, 4, 1, width, {}},
                                {257, 4, 1, height, {}},
                                {258, 3, 1, 8, {}},
                                {262, 3, 1, samples == 3 ? 2u : 1u, {}}};
  // The terminating NUL belongs to a TIFF text field and is counted in its length.
  if (!description.empty()) entries.push_back({270, 2, 0, 0, description + '\0'});
  entries.push_back({273, 4, 1, 0, {}});
  entries.push_back({277, 3, 1, static_cast<std::uint32_t>(samples), {}});
  entries.push_back({279, 4, 1, static_cast<std::uint32_t>(pixels.size()), {}});
  if (!software.empty()) entries.push_back({305, 2, 0, 0, software + '\0'});
  // Three 16-bit values take 6 bytes and do not fit the 4-byte value field, so they are stored
  // after the directory. The explicit length 6 stops the string from ending at its first zero
  // byte. Index 2 is still tag 258, because later entries were only appended.
  if (samples == 3) entries[2] = {258, 3, 3, 0, std::string("\x08\0\x08\0\x08\0", 6)};
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // First byte after the directory: header 8, entry count 2, 12 per entry, next-directory offset
  // 4. With the seven basic entries that is 8 + 2 + 84 + 4 = 98.
  std::uint32_t at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  Bytes extra;
  put16(out, static_cast<std::uint32_t>(entries.size()));
  for (Entry& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    if (e.data) {
      // Counts are in units of the field's type: six bytes of type 3 are 3 values, while text
      // counts bytes.
      put32(out, e.type == 3 ? static_cast<std::uint32_t>(e.data->size() / 2) : static_cast<std::uint32_t>(e.data->size()));
      put32(out, at + static_cast<std::uint32_t>(extra.size()));
      extra.insert(extra.end(), e.data->begin(), e.data->end());
    } else if (e.tag == 273) {
      put32(out, 1);
      put32(out, 0);  // patched below
    } else {
      put32(out, e.count);
      if (e.type == 3) {
        // A 16-bit value sits in the first half of the 4-byte field, and the zeros fill the rest.
        put16(out, e.value);
        put16(out, 0);
      } else {
        put32(out, e.value);
      }
    }
  }
  // A next-directory offset of zero ends the chain: the file holds one image.
  put32(out, 0);
  out.insert(out.end(), extra.begin(), extra.end());
  // The strip's offset is known only once the out-of-line data is in place, hence the zero written
  // earlier and the patch below.
  const std::uint32_t pixelsAt = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].tag == 273) {
      // The value field starts 8 bytes into an entry, after tag, type and count. Without a
      // description tag 273 is entry 4, so the field is at 8 + 2 + 48 + 8 = 66.
      const std::size_t field = 8 + 2 + 12 * i + 8;
      for (int b = 0; b < 4; ++b) out[field + b] = static_cast<std::uint8_t>(pixelsAt >> (8 * b));
    }
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// A repeatable pattern that varies from byte to byte, so averages and hashes have something to
// distinguish: byte 0 is 0, byte 1 is 37, byte 97 is (3589 + 1) % 256 = 6.
Bytes greyPixels(std::uint32_t width, std::uint32_t height, int samples = 1) {
  Bytes p(std::size_t{width} * height * samples);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 37 + i / 97) % 256);
  return p;
}

// Every pixel is the same, so results depend on the size and the text entries alone.
Bytes pngOf(std::uint32_t width, std::uint32_t height, const PngTextMap& text = {}) {
  Bytes rgba(std::size_t{width} * height * 4, 200);
  PngEncodeOptions options;
  options.text = text;
  return encodePng(rgba, width, height, options);
}

// Signature, IHDR claiming the size, IEND: no pixels at all.
Bytes pngHeaderOf(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto chunk = [&](const char* type, const Bytes& data) {
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    // A PNG chunk's CRC covers the type and the data but not the length, which is why `body` joins
    // those two first. Length and CRC are both written high byte first, unlike the TIFF fields
    // above.
    const std::uint32_t crc = crc32Of(body);
    for (const std::uint32_t v : {static_cast<std::uint32_t>(data.size())}) out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
  };
  // After width and height come bit depth 8 and colour type 2 (RGB), then zeros for compression,
  // filter and interlace.
  chunk("IHDR", {std::uint8_t(width >> 24), std::uint8_t(width >> 16), std::uint8_t(width >> 8), std::uint8_t(width),
                 std::uint8_t(height >> 24), std::uint8_t(height >> 16), std::uint8_t(height >> 8), std::uint8_t(height), 8, 2,
                 0, 0, 0});
  chunk("IEND", {});
  return out;
}

// Expects lower-case hex with at least 2 × bits − 1 digits. Each step changes the lowest bit of a
// different digit, so the result differs from the input in exactly `bits` bits: 5 touches digits
// 0, 2, 4, 6 and 8.
std::string flipBits(std::string hash, int bits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < bits; ++i) {
    const std::size_t digit = static_cast<std::size_t>(i) * 2;  // one bit in every other digit
    const int v = hash[digit] <= '9' ? hash[digit] - '0' : hash[digit] - 'a' + 10;
    hash[digit] = kHex[v ^ 1];
  }
  return hash;
}

TEST(HeldImage, ReadsTheBlotFromEveryFormat) {
  struct Case {
    const char* file;
    const char* format;
    std::optional<std::uint32_t> bitDepth, channels, dpi;
    float bandGrey;  // grey of a pixel in lane 1's band
    float tolerance;
  };
  // The same band at two depths, about 0.3 and 0.298. The division is done in double and then
  // narrowed, because a tolerance of 0 demands the identical float.
  const float grey16 = static_cast<float>(19660 / 65535.0);
  const float grey8 = static_cast<float>(76 / 255.0);
  // The PNG row spells out the weighted sum of red, green and blue instead of using grey8, so that
  // rounding follows the colour formula. JPEG is lossy and gets 0.02, about 5 of 255 levels.
  const std::vector<Case> cases = {
      {"blot16.tif", "tiff", 16, 1, 300, grey16, 0},
      // tifffile writes a resolution of 1 without a unit; the decoder reads it as 1 dpi.
      {"blot16-deflate.tif", "tiff", 16, 1, 1, grey16, 0},
      {"blot16-deflate-predictor.tif", "tiff", 16, 1, 1, grey16, 0},
      {"blot8.tif", "tiff", 8, 1, 1, grey8, 0},
      {"blot8-deflate.tif", "tiff", 8, 1, 1, grey8, 0},
      {"blot.png", "png", 8, 3, 150, static_cast<float>((0.299 * 76 + 0.587 * 76 + 0.114 * 76) / 255), 0},
      {"blot.jpg", "jpeg", 8, 3, std::nullopt, grey8, 0.02f},
  };
  // The compressed 16-bit files must reproduce this uncompressed plane value for value.
  const HeldImage reference = load(input("blot16.tif"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const HeldImage image = load(input(c.file));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 40);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.bitDepth, c.bitDepth);
    EXPECT_EQ(image.channels, c.channels);
    EXPECT_EQ(image.dpi, c.dpi);
    EXPECT_FALSE(image.refused.has_value());
    // Stops the test here if the plane is short, since the next line indexes into it.
    ASSERT_EQ(image.grey.size(), 64u * 40u);
    EXPECT_NEAR(image.grey[20 * 64 + 5], c.bandGrey, c.tolerance);
    if (std::string(c.file).starts_with("blot16")) {
      EXPECT_EQ(image.grey, reference.grey);
    }
    EXPECT_EQ(image.previewWidth, 64);
    EXPECT_EQ(image.previewHeight, 40);
    // Row 20, column 5, red value. The 16-bit files must show 76/255 here as well, so the preview
    // holds 8-bit steps while `grey` keeps the finer value.
    EXPECT_NEAR(image.preview[(20 * 64 + 5) * 3], static_cast<float>(76 / 255.0), c.tolerance);
  }
}

TEST(HeldImage, DescribesWhatItKnows) {
  const Bytes bytes = input("blot16.tif");
  const HeldImage image = loadHeldImage("gel\n1.tif", bytes, {});
  // Whole-object equality also proves that no "refused" key appears for an accepted image. Hash
  // and size are tied to the input file: 64 × 40 × 2 = 5120 bytes of pixels plus 256 others.
  // Replacing blot16.tif means updating both.
  EXPECT_EQ(describe(image), json({{"sha256", "00abaa93ddf2eeb0e1d4854421c6118d606930b73818a7bf120a80e8d5eac326"},
                                   {"name", "gel 1.tif"},
                                   {"size", 5376},
                                   {"width", 64},
                                   {"height", 40},
                                   {"format", "tiff"},
                                   {"bitDepth", 16},
                                   {"channels", 1},
                                   {"dpi", 300}}));
  EXPECT_EQ(image.bytes, bytes);
  EXPECT_EQ(loadHeldImage("", bytes, {}).name, "未命名");
  EXPECT_EQ(loadHeldImage(std::string(250, 'n'), bytes, {}).name, std::string(200, 'n'));
  const HeldImage refused = load(input("sim-text.png"));
  EXPECT_EQ(describe(refused)["refused"], kSimulatedNoSeed);
  // An unknown resolution leaves the key out instead of writing null.
  EXPECT_FALSE(describe(load(input("blot.jpg"))).contains("dpi"));
}

TEST(HeldImage, RefusesFilesItCannotMeasure) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  const std::string tooSmall = "图片太小，没法定量";
  const std::string tooMany = "图片超过 4000 万像素";
  const std::string unreadable = "这个文件读不成图片。支持 PNG、JPEG 及 8/16-bit 无压缩/Deflate 科学 TIFF";
  const std::string incomplete = "TIFF 像素数据不完整：数据条带比图像尺寸短，文件可能被截断";
  // 40 x 20 is the smallest size accepted; the same bytes, cut to 60, serve as the truncated case.
  const Bytes png = pngOf(40, 20);
  // The header-only files hold no pixel data, so the pixel-limit message can come only from the
  // declared size, before decoding is attempted.
  const std::vector<Case> cases = {
      {"empty", {}, "文件是空的"},
      {"PNG 39 x 20", pngOf(39, 20), tooSmall},
      {"PNG 40 x 19", pngOf(40, 19), tooSmall},
      {"TIFF 39 x 20", tiffOf(39, 20, 1, greyPixels(39, 20)), tooSmall},
      {"TIFF 40 x 19", tiffOf(40, 19, 1, greyPixels(40, 19)), tooSmall},
      // 8000 x 5000 passes the pixel limit and fails only for want of pixels; 754717 x 53 does not.
      {"TIFF header of 40,000,000 pixels", tiffOf(8000, 5000, 1, {}), incomplete},
      {"TIFF header of 40,000,001 pixels", tiffOf(754717, 53, 1, {}), tooMany},
      {"PNG header of 40,000,000 pixels", pngHeaderOf(8000, 5000), unreadable},
      {"PNG header of 40,000,001 pixels", pngHeaderOf(754717, 53), tooMany},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, unreadable},
      {"truncated PNG", Bytes(png.begin(), png.begin() + 60), unreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf([&] { load(c.bytes); }), c.message) << c.what;
  EXPECT_EQ(load(png).width, 40);
  EXPECT_EQ(load(tiffOf(40, 20, 1, greyPixels(40, 20))).height, 20);
  // 60 × 1024 × 1024 = 62914560 is the last size allowed; one byte more fails.
  EXPECT_EQ(messageOf([] { requireImageFileSize(62914561); }), "图片超过 60 MB");
  EXPECT_EQ(messageOf([] { requireImageFileSize(62914560); }), "(no failure)");
}

TEST(HeldImage, RefusesImagesThatSayTheyAreSimulated) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::string> refused;
  };
  const auto simulated = [](const std::string& seed) {
    return "这张图是本工具导出的模拟图（文件里写着 data_origin=simulated，种子 " + seed + "），没有可以测量的实验信号。";
  };
  OmeImageRecord rgb;
  rgb.width = 40;
  rgb.height = 20;
  rgb.seedCode = "QP-7";
  const Bytes rgbPixels = greyPixels(40, 20, 3);
  OmeStackRecord stack;
  stack.width = 40;
  stack.height = 20;
  stack.seedCode = "QP-8";
  stack.valueScale.kind = OmeValueScale::Kind::uint16;
  // 800 = 40 × 20 samples. The stack holds only a span over this vector, so it must live until
  // write16BitOmeTiff has run in the table below.
  std::vector<std::uint16_t> plane(800, 1000);
  stack.planes = {std::span<const std::uint16_t>(plane)};
  const Bytes grey = greyPixels(40, 20);
  // Covers the places where a mark may sit: PNG text, OME metadata, the Software tag and the
  // description. A name counts when it starts with SIM_, so "gel_SIM_" passes. Ordinary instrument
  // text and a PNG marked as measured must stay accepted.
  const std::vector<Case> cases = {
      {"PNG tEXt with a seed", input("sim-text-seed.png"), simulated("QP-2026-7F3A")},
      {"PNG tEXt without a seed", input("sim-text.png"), kSimulatedNoSeed},
      {"PNG tEXt measured", input("measured-text.png"), std::nullopt},
      {"PNG iTXt", pngOf(40, 20, {{"tsy:data_origin", "simulated"}, {"tsy:seed", "S-9"}}), simulated("S-9")},
      {"own RGB OME-TIFF", writeRgbOmeTiff(rgb, std::span<const std::uint8_t>(rgbPixels)), simulated("QP-7")},
      {"own 16-bit OME-TIFF", write16BitOmeTiff(stack), simulated("QP-8")},
      {"sentinel serial in Software", tiffOf(40, 20, 1, grey, "", "Scanner SN900731"), kSimulatedNoSeed},
      {"statement in description", tiffOf(40, 20, 1, grey, "模拟数据，非实验结果 | seed=AB-1"), simulated("AB-1")},
      {"English statement", tiffOf(40, 20, 1, grey, "Simulated data, not experimental results"), kSimulatedNoSeed},
      {"data origin", tiffOf(40, 20, 1, grey, "x; data_origin=simulated; seed=Z9"), simulated("Z9")},
      {"SIM_ image name", tiffOf(40, 20, 1, grey, "<OME><Image ID=\"Image:0\" Name=\"SIM_Q\"></Image></OME>"), kSimulatedNoSeed},
      {"other image name", tiffOf(40, 20, 1, grey, "<OME><Image ID=\"Image:0\" Name=\"gel_SIM_\"></Image></OME>"), std::nullopt},
      {"plain TIFF", tiffOf(40, 20, 1, grey, "Gel 3, exposure 2 s", "ImageLab 6.1"), std::nullopt},
      {"tifffile TIFF", input("blot8.tif"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeldImage image = load(c.bytes);
    EXPECT_EQ(image.refused, c.refused);
    EXPECT_EQ(image.grey.size(), static_cast<std::size_t>(image.width) * image.height);  // held all the same
  }
}

TEST(HeldImage, RefusesKnownFingerprintsWithinFourBits) {
  const Bytes bytes = input("blot.jpg");
  // Computed from the decoded pixels, not taken from the loader's own `fingerprint`, so the two
  // routes check each other.
  const std::string hash = perceptualHash(decodeImage(bytes).rgba, 64, 40);
  struct Case {
    std::string known;
    bool refused;
  };
  // Four differing bits still match and five do not. An entry one digit too short or too long, or
  // with another prefix than "img:", must be ignored even though its digits agree.
  const std::vector<Case> cases = {
      {"img:" + hash, true},
      {"img:" + flipBits(hash, 4), true},
      {"img:" + flipBits(hash, 5), false},
      {"img:" + hash.substr(0, 15), false},
      {"img:" + hash + "0", false},
      {"pdf:" + hash, false},
  };
  for (const Case& c : cases) {
    // The first entry has no prefix and must be passed over without ending the search before the
    // second.
    const HeldImage image = load(bytes, {std::string(64, 'a'), c.known});
    EXPECT_EQ(image.refused, c.refused ? std::optional<std::string>(kFingerprint) : std::nullopt) << c.known;
  }
}

// TIFF rows never exist as one RGBA image, yet the fingerprint is the one the RGBA would give.
TEST(HeldImage, TiffFingerprintMatchesTheRgbaHash) {
  // Covers 16-bit, compressed, colour and grey input. 101, 53 and 29 are primes, so no smaller
  // grid divides those sides evenly.
  const std::vector<Bytes> files = {input("blot16.tif"), input("blot16-deflate-predictor.tif"),
                                    tiffOf(101, 53, 3, greyPixels(101, 53, 3)), tiffOf(40, 29, 1, greyPixels(40, 29))};
  for (const Bytes& bytes : files) {
    const auto decoded = decodeBaselineTiff(bytes);
    ASSERT_TRUE(decoded.has_value());
    const HeldImage image = load(bytes);
    EXPECT_EQ(image.fingerprint, perceptualHash(decoded->rgba, image.width, image.height));
    // Feeds the image's own fingerprint back, four bits off, to show that known-list matching
    // works for TIFF too.
    EXPECT_EQ(load(bytes, {"img:" + flipBits(image.fingerprint, 4)}).refused, kFingerprint);
  }
}

TEST(HeldImage, PreviewAveragesBlocksByTheLargerSide) {
  const Bytes pixels = greyPixels(1900, 21, 3);
  const HeldImage wide = load(tiffOf(1900, 21, 3, pixels));
  // 1900 / 3 leaves 633 whole blocks and one spare column, which is dropped; 21 / 3 gives 7 rows.
  ASSERT_EQ(wide.previewWidth, 633);  // factor ceil(1900 / 900) = 3
  ASSERT_EQ(wide.previewHeight, 7);
  ASSERT_EQ(wide.preview.size(), 633u * 7u * 3u);
  // Block column, block row and channel. The second tuple is the last block, covering columns 1896
  // to 1898 and rows 18 to 20.
  for (const auto& [px, py, c] : std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {632, 6, 2}, {100, 3, 1}}) {
    double sum = 0;
    for (int y = py * 3; y < py * 3 + 3; ++y) {
      for (int x = px * 3; x < px * 3 + 3; ++x) sum += pixels[(static_cast<std::size_t>(y) * 1900 + x) * 3 + c];
    }
    // The mean of nine 8-bit values, scaled to 0-1. The float comparison tolerates small rounding
    // differences from another order of summing.
    EXPECT_FLOAT_EQ(wide.preview[(static_cast<std::size_t>(py) * 633 + px) * 3 + c], static_cast<float>(sum / 9 / 255));
  }
  // ceil(36001 / 900) = 41 would leave no column of a 40-pixel-wide image: the factor stops at 40.
  const HeldImage tall = load(tiffOf(40, 36001, 1, greyPixels(40, 36001)));
  EXPECT_EQ(tall.previewWidth, 1);
  // 36001 / 40 is 900 with one row left over, which is dropped.
  EXPECT_EQ(tall.previewHeight, 900);
}

}  // namespace
}  // namespace tsy::measured
