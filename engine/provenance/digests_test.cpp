/*
 * Checks the digests against fixed reference values and against the properties their users depend
 * on: which changes must alter a result and which must not. Tables and images are built in memory,
 * the images by a small helper that shades each pixel. A failing fixed value means that codes or
 * hashes computed earlier no longer match. The purpose lookup is tested at the end.
 */
#include "engine/provenance/digests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsy {
namespace {

using nlohmann::json;

TEST(Digests, CheckCodesAgainstIndependentReference) {
  // reference/digest_reference.py
  EXPECT_EQ(codeFromText("abc"), "Q9W1-DFWF");
  EXPECT_EQ(codeFromText(""), "WERC-8GMR");
  EXPECT_EQ(checkCode("foundation", "0.1.0", "FD-2026-0001", std::string(64, 'p'), std::string(64, 'n')), "DGNF-5RDS");
}

// Starts from one base code and changes one argument at a time, so a part missing from the hashed
// text would show up as an equal code.
TEST(Digests, CheckCodeChangesWithEveryPart) {
  const std::string base = checkCode("foundation", "0.1.0", "FD-2026-0001", "p", "n");
  EXPECT_NE(base, checkCode("foundation", "0.1.0", "FD-2026-0002", "p", "n"));  // an edited seed
  EXPECT_NE(base, checkCode("foundation", "0.2.0", "FD-2026-0001", "p", "n"));
  EXPECT_NE(base, checkCode("foundation", "0.1.0", "FD-2026-0001", "q", "n"));
  // Zero bytes between parts keep "ab"+"c" apart from "a"+"bc".
  EXPECT_NE(checkCode("ab", "c", "", "", ""), checkCode("a", "bc", "", "", ""));
}

// The layers use three element types and both one and two dimensions, so the reference hash covers
// the type tags, the shape text and the raw bytes of each.
TEST(Digests, NumericHashCoversNameTypeShapeAndBytes) {
  // reference/digest_reference.py
  const std::vector<NumericLayer> layers = {
      {"field", {2, 3}, std::vector<float>{0, 1.5f, -2, 3.25f, 1e-3f, 7}, "a.u."},
      {"counts", {4}, std::vector<std::int32_t>{1, -2, 3, 2147483647}, std::nullopt},
      {"xs", {3}, std::vector<double>{0.1, 0.2, 0.3}, std::nullopt},
  };
  EXPECT_EQ(numericHash(layers), "8df4677e250106c0f3ad46db27b3542487202892da460862121c02a26ad637e4");

  std::vector<NumericLayer> asDoubles = layers;
  // The values are exactly representable in both types, so only the type tag and the byte layout
  // differ.
  asDoubles[1].data = std::vector<double>{1, -2, 3, 2147483647};  // same numbers, other type
  EXPECT_NE(numericHash(asDoubles), numericHash(layers));
  std::vector<NumericLayer> reshaped = layers;
  // The bytes stay the same here, so only the shape text ("3x2" instead of "2x3") can change the
  // hash.
  reshaped[0].shape = {3, 2};
  EXPECT_NE(numericHash(reshaped), numericHash(layers));
}

TEST(Digests, ValueSetFingerprintNeedsFourNumbersAndIgnoresOrder) {
  EXPECT_FALSE(valueSetFingerprint({1, 2, 3}).has_value());
  // The text hashed is "1,2,3,4", whatever the order given.
  EXPECT_EQ(valueSetFingerprint({4, 2, 1, 3}).value(), "37db36876b9ccaaa88394679f019c3435af9320dea117e867003840317870e25");
  // Sorted and in shortest form this is "-3,0.1,2.5,1e+21", which covers a sign, a fraction and an
  // exponent.
  EXPECT_EQ(valueSetFingerprint({1e21, 2.5, 0.1, -3}).value(),
            "302e7beab412048fb9aa43410d8b45088e604c9d71e1c2e5e0761b1f9cdc56da");
  // NaN must not break the sort; its position is fixed (last).
  EXPECT_EQ(valueSetFingerprint({std::nan(""), 1, 2, 3}), valueSetFingerprint({3, 2, std::nan(""), 1}));
}

// Cells that are text or null are skipped, as is the note column, which holds no numbers.
TEST(Digests, TableFingerprintsCoverColumnsAndGroups) {
  ResultTable table;
  table.id = "summary";
  // The last field of a column is its digits. With 2, each value 1 to 5 reads back unchanged from
  // its rounded text, so the rounded sets equal the plain ones and add nothing to the count.
  table.columns = {{"group", "Group", {}, {}}, {"value", "Value", {}, 2}, {"note", "Note", {}, {}}};
  table.rows = {
      {{"group", "A"}, {"value", 1}, {"note", "x"}}, {{"group", "A"}, {"value", 2}},
      {{"group", "A"}, {"value", 3}},                {{"group", "A"}, {"value", 4}},
      {{"group", "B"}, {"value", 5}},                {{"group", "B"}, {"value", "n/a"}},
      {{"group", "B"}, {"value", nullptr}},
  };
  const std::set<std::string> fps = tableFingerprints(std::span(&table, 1));
  EXPECT_EQ(fps.size(), 2u);  // whole column (1..5) and group A (1..4); group B has one number
  EXPECT_TRUE(fps.count(*valueSetFingerprint({1, 2, 3, 4, 5})));
  EXPECT_TRUE(fps.count(*valueSetFingerprint({1, 2, 3, 4})));
}

TEST(Digests, TableFingerprintsAlsoCoverValuesAsTheCsvWritesThem) {
  // A copy of the CSV export holds the values at the column's digits: 2.675 is written 2.67
  // and 1.005 as 1.00 (their binary values lie below the ties), -0.001 as -0.00, read back as 0.
  ResultTable table;
  table.columns = {{"group", "Group", {}, {}}, {"value", "Value", {}, 2}};
  table.rows = {{{"group", "A"}, {"value", 1.005}}, {{"group", "A"}, {"value", 2.675}},
                {{"group", "A"}, {"value", 3.0001}}, {{"group", "A"}, {"value", -0.001}},
                {{"group", "B"}, {"value", 7}}};
  const std::set<std::string> fps = tableFingerprints(std::span(&table, 1));
  // The whole column and group A each give a plain and a rounded set, which makes four; group B
  // holds a single number and gives none.
  EXPECT_EQ(fps.size(), 4u);
  EXPECT_TRUE(fps.count(*valueSetFingerprint({1.005, 2.675, 3.0001, -0.001, 7})));
  EXPECT_TRUE(fps.count(*valueSetFingerprint({1.005, 2.675, 3.0001, -0.001})));
  // -0.001 is expected as 0 here, which works because negative zero and zero give the same number
  // text.
  EXPECT_TRUE(fps.count(*valueSetFingerprint({1, 2.67, 3, 0, 7})));
  // SHA-256 of "0,1,2.67,3" (python3 hashlib)
  EXPECT_TRUE(fps.count("aace41963d50cb7c7d3e065d1ebb2aaedc3ef4315a4956d0d462a493a502d369"));
}

// Builds an opaque grey image from shade(x, y). The result is cut to 8 bits, so shades should stay
// within 0 to 255 unless wrapping is wanted. With equal channels, a pixel's weighted brightness is
// simply 1000 times its shade.
std::vector<std::uint8_t> image(int w, int h, auto shade) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(shade(x, y));
      std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  return rgba;
}

TEST(Digests, PerceptualHash) {
  // No cell is brighter than its neighbour, so every bit is 0. The 40 x 30 size does not divide
  // evenly into 9 x 8 cells, which also checks that unequal cells give equal means.
  EXPECT_EQ(perceptualHash(image(40, 30, [](int, int) { return 128; }), 40, 30), "0000000000000000");
  // 9 x 8 pixels: one pixel per cell; brightness falling to the right sets every bit.
  EXPECT_EQ(perceptualHash(image(9, 8, [](int x, int) { return 250 - 20 * x; }), 9, 8), "ffffffffffffffff");
  // Alternate rows: falling rows give ff, rising rows 00.
  EXPECT_EQ(perceptualHash(image(9, 8, [](int x, int y) { return y % 2 == 0 ? 250 - 20 * x : 20 * x; }), 9, 8),
            "ff00ff00ff00ff00");
  EXPECT_EQ(perceptualHash({}, 0, 0), "0000000000000000");
  // Tiny images still hash (bands overlap), and a scaled copy stays within distance 4.
  const auto big = image(90, 80, [](int x, int y) { return (x * 3 + y * 2) % 256; });
  // The factors are doubled, so pixel (x, y) has the shade of pixel (2x, 2y) in the large image:
  // the same picture at half the size.
  const auto small = image(45, 40, [](int x, int y) { return (x * 6 + y * 4) % 256; });
  EXPECT_LE(hashDistance(perceptualHash(big, 90, 80), perceptualHash(small, 45, 40)), 4);
  // With 3 columns for 9 cells and 2 rows for 8, neighbouring cells share pixels; only the length
  // of the hash is checked.
  EXPECT_EQ(perceptualHash(image(3, 2, [](int x, int) { return 200 - 50 * x; }), 3, 2).size(), 16u);
}

TEST(Digests, HashDistanceCountsBitsOverTheShorterHash) {
  EXPECT_EQ(hashDistance("0000000000000000", "0000000000000000"), 0);
  // f against 0 differs in four bits and 1 against 0 in one, five in total.
  EXPECT_EQ(hashDistance("f000000000000001", "0000000000000000"), 5);
  // Only "ff" and "0f" are compared: the first digits differ in four bits, the second are equal,
  // and the trailing "00" is ignored.
  EXPECT_EQ(hashDistance("ff", "0f00"), 4);
}

}  // namespace
}  // namespace tsy

#include "engine/provenance/purpose.h"

namespace tsy {
namespace {

// Ids match by exact case, so "PIPELINE" is unknown. The label calls cover the default language,
// the English one and the fallback.
TEST(Purpose, UnknownIdsFallBackToTeaching) {
  EXPECT_EQ(normalizePurpose("pipeline"), "pipeline");
  EXPECT_EQ(normalizePurpose("PIPELINE"), "teaching");
  EXPECT_EQ(normalizePurpose(""), "teaching");
  EXPECT_EQ(purposeLabel("layout"), "实验预排版");
  EXPECT_EQ(purposeLabel("method", true), "Method illustration");
  EXPECT_EQ(purposeLabel("bogus"), "教学演示");
}

}  // namespace
}  // namespace tsy
