/*
 * Pins the exact canonical text of sample values and checks that hashing it ignores key order. The
 * expected strings are part of the contract: if one has to change, the hashes of records with such
 * values change too.
 */
#include "engine/provenance/canonical_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/provenance/digests.h"

namespace tsy {
namespace {

using nlohmann::json;

TEST(CanonicalText, WritesRecordsWithoutSpaceAndSortedKeys) {
  struct Case {
    json value;
    const char* text;
  };
  // The cases cover nested sorting, the switch to exponents (0.000001 stays decimal, 1e-7 does
  // not), negative zero as 0, non-finite numbers, each short escape, and an integer too large for
  // a double to hold exactly.
  const Case cases[] = {
      {json::parse(R"({"b": 1, "a": [1, 2.5, "x"], "c": {"z": null, "y": true}})"),
       R"({"a":[1,2.5,"x"],"b":1,"c":{"y":true,"z":null}})"},
      {json::parse(R"({"n": 1e21, "m": 0.000001, "k": 1e-7, "neg": -0.0})"), R"({"k":1e-7,"m":0.000001,"n":1e+21,"neg":0})"},
      {json(std::numeric_limits<double>::infinity()), "null"},
      {json(std::nan("")), "null"},
      {json("q\"b\\\b\f\n\r\t\x01\x1f/模拟"), R"("q\"b\\\b\f\n\r\t\u0001\u001f/模拟")"},
      {json("\xED\xA0\x80"), R"("\ud800")"},  // a lone surrogate is escaped
      {json::array(), "[]"},
      {json::object(), "{}"},
      {json(12345678901234567LL), "12345678901234568"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonicalText(c.value), c.text) << c.text;
}

// Sorting by UTF-8 bytes would put EF BC A1 before F0 9F 98 80, so this fails if the comparison
// falls back to plain string order.
TEST(CanonicalText, KeysSortInUtf16Order) {
  json record;
  record["\xEF\xBC\xA1"] = 1;      // U+FF21
  record["\xF0\x9F\x98\x80"] = 2;  // U+1F600, a surrogate pair that sorts before U+FF21
  record["B"] = 3;
  EXPECT_EQ(canonicalText(record), "{\"B\":3,\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\xA1\":1}");
}

TEST(CanonicalText, AbsentEntriesAreLeftOutAndAbsentElementsAreNull) {
  json record = {{"a", 1}, {"gone", json(json::value_t::discarded)}};
  json list = json::array({1, json(json::value_t::discarded), 3});
  EXPECT_EQ(canonicalText(record), R"({"a":1})");
  EXPECT_EQ(canonicalText(list), "[1,null,3]");
}

// Only the order of keys may vary: the nested object is reordered too, while changing spots from 3
// to 4 must give another hash.
TEST(CanonicalText, KeyOrderDoesNotChangeTheParamsHash) {
  const json a = json::parse(R"({"spots": 3, "title": "x", "nested": {"p": 1, "q": [2]}})");
  const json b = json::parse(R"({"title": "x", "nested": {"q": [2], "p": 1}, "spots": 3})");
  EXPECT_EQ(paramsHash(a), paramsHash(b));
  EXPECT_NE(paramsHash(a), paramsHash(json::parse(R"({"spots": 4, "title": "x", "nested": {"p": 1, "q": [2]}})")));
  // An empty object is hashed as the two characters "{}".
  EXPECT_EQ(paramsHash(json::object()), "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
}

}  // namespace
}  // namespace tsy
