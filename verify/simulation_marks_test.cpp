/*
 * Pins down the text rules that file verification rests on: what counts as a simulation mark, how
 * codes and values are read after header keys, which fingerprints are usable, and how bytes become
 * valid UTF-8. Most tests run a table of inputs and print the input on failure, so a broken row
 * can be told from the others. The last test covers the XML scanner with one document that packs
 * in the awkward cases.
 */
#include "verify/simulation_marks.h"

#include <gtest/gtest.h>

#include "verify/verify_report.h"
#include "verify/xml_scan.h"

namespace tsy {
namespace {

TEST(SimulationMarks, StatementTest) {
  struct Case {
    const char* text;
    bool marked;
  };
  // The rows come in near pairs that differ in one detail, such as a tab instead of a space before
  // "=". "simulatedly" passes after the key but would fail as a free word.
  const Case cases[] = {
      {"# data_origin=simulated; x", true},
      {"DATA_ORIGIN  =  Simulated", true},
      {"data_origin = simulatedly", true},
      {"data_origin\t=simulatedly", false},  // only spaces may stand around "="
      {"data_origin=measured", false},
      {"模拟数据，非实验结果 · SIMULATED", true},
      {"这是模拟数据，非实验结果", true},
      {"Instrument SIMULATED (no instrument)", true},
      {"(simulated data)", true},
      {"SIMULATED_SN900731", false},  // not a whole word
      {"unSIMULATED", false},
      {"SIM_A1 simulation", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(carriesSimulationMarks(c.text), c.marked) << c.text;
}

TEST(SimulationMarks, CodesAfterKeys) {
  const std::string_view serial[] = {"device_sn", "SerialNumber"};
  const std::string_view model[] = {"System", "Instrument"};
  struct Case {
    const char* text;
    const char* code;
    const char* value;
  };
  // Each row is read twice, for a serial code and for a model value. In the second row the code
  // stops at the space before "rest", and the value is empty because neither model key occurs.
  const Case cases[] = {
      {"device_sn=SN900731; Instrument=Agilent 1260;x", "SN900731", "Agilent 1260"},
      {"SerialNumber:\tAB-12_3 rest", "AB-12_3", ""},
      {"DEVICE_SN , , X9\nSystem: AKTA pure\tnext", "X9", "AKTA pure"},
      {"device_snX=1 Instrument_Serial=5", "", ""},  // no separator right after either key
      {"SerialNumber= ", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeAfterKey(c.text, serial), c.code) << c.text;
    EXPECT_EQ(valueAfterKey(c.text, model), c.value) << c.text;
  }
}

TEST(SimulationMarks, KnownImageFingerprints) {
  // Two of the seven entries survive. The others are too short, hold a "g", have 17 digits, or
  // lack the "img:" prefix.
  const std::vector<std::string> known = {"img:0123456789ABCDEF", "img:0",     "img:0123456789abcdeg", "img:0123456789abcdef0",
                                          std::string(64, 'a'),   "0123456789abcdef", "img:fedcba9876543210"};
  EXPECT_EQ(knownImageFingerprints(known), (std::vector<std::string>{"0123456789abcdef", "fedcba9876543210"}));

  EXPECT_TRUE(imageFingerprintsMatch("0123456789abcdef", "0123456789ABCDEF"));
  EXPECT_TRUE(imageFingerprintsMatch("000000000000000f", "0000000000000000"));   // 4 bits apart
  EXPECT_FALSE(imageFingerprintsMatch("000000000000001f", "0000000000000000"));  // 5 bits apart
  EXPECT_FALSE(imageFingerprintsMatch("0", "0000000000000000"));                 // too short to compare
  EXPECT_FALSE(imageFingerprintsMatch("000000000000000g", "0000000000000000"));
}

TEST(SimulationMarks, TextFromBytesIsValidUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Literals such as "\xFF" "b" are split because b is a hexadecimal digit and would otherwise be
  // read as part of the escape.
  const Case cases[] = {
      {"plain 模拟", "plain 模拟"},
      {"\xEF\xBF\xBD kept", "\xEF\xBF\xBD kept"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},        // an encoded surrogate
      {"\xE6\xA8", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(cleanUtf8(c.in), c.out);
  const std::uint8_t head[] = {'a', 0xE6, 0xA8, 0xA1};
  // The limit of 3 cuts the last character after two of its three bytes, and each leftover byte
  // becomes one replacement character.
  EXPECT_EQ(headText(head, 3), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(XmlScan, TagsAttributesAndTexts) {
  const std::string_view text =
      "<?xml version=\"1.0\"?><r:root a='1'><r:id x=\"&lt;a &amp; b&gt;\" y = \"&#x6A21;&#25311;\">SN &quot;1&quot;<b>!</b>"
      "</r:id><id/><ident/><id z=\"a>b\">two</id></r:root>";
  // Counts r:id, the self-closing id and the last id: a namespace prefix is ignored, and ident is
  // a different name.
  EXPECT_EQ(xml::countTags(text, "id"), 3u);
  const auto first = xml::nextTag(text, "id");
  ASSERT_TRUE(first);
  EXPECT_EQ(xml::attribute(*first, "x"), "<a & b>");
  EXPECT_EQ(xml::attribute(*first, "y"), "模拟");
  // Inner tags are dropped but their text stays, which is why the "!" from the b element is there.
  EXPECT_EQ(xml::textOf(xml::content(text, *first)), "SN \"1\"!");
  // Searching on from the end of the previous tag steps through the tags in document order.
  const auto second = xml::nextTag(text, "id", first->end);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->selfClosing);
  EXPECT_EQ(xml::content(text, *second), "");
  const auto third = xml::nextTag(text, "id", second->end);
  ASSERT_TRUE(third);
  // The ">" inside the quotes must not be taken for the end of the tag.
  EXPECT_EQ(xml::attribute(*third, "z"), "a>b");
  EXPECT_EQ(xml::content(text, *third), "two");
  EXPECT_EQ(xml::attributeAnywhere(text, "y"), "模拟");
  EXPECT_FALSE(xml::nextTag("<id", "id"));  // a tag the text never closes
  // Unknown names, code point zero, surrogates and a bare "&" stay as written.
  EXPECT_EQ(xml::unescape("&bogus; &#0; &#xD800; &"), "&bogus; &#0; &#xD800; &");
}

}  // namespace
}  // namespace tsy
