#include "engine/text/utf16.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(Utf16, CountsCodeUnits) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("模拟"), 2u);
  EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80" "b"), 4u);  // U+1F600 takes a surrogate pair
  EXPECT_EQ(utf16Length("\xFF\xFE"), 2u);               // malformed bytes count one each
}

TEST(Utf16, CutNeverSplitsASurrogatePair) {
  const std::string text = "ab\xF0\x9F\x98\x80" "c";
  EXPECT_EQ(utf16Cut(text, 2), "ab");
  EXPECT_EQ(utf16Cut(text, 3), "ab");  // the pair needs two units
  EXPECT_EQ(utf16Cut(text, 4), "ab\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16Cut(text, 10), text);
  EXPECT_EQ(utf16Cut("模拟数据", 3), "模拟数");
}

TEST(Utf16, CleansControlCharacters) {
  EXPECT_EQ(cleanUserText(std::string("a\tb\nc\x7F" "d\0e", 9)), "a b c d e");
  EXPECT_EQ(cleanUserText("模拟"), "模拟");
}

TEST(Utf16, TrimsLikeJavaScript) {
  EXPECT_EQ(trimText(" \t\xE3\x80\x80qp\xC2\xA0\n"), "qp");  // U+3000 and U+00A0 are spaces
  EXPECT_EQ(trimText("a b"), "a b");
  EXPECT_EQ(trimText("   "), "");
}

TEST(Utf16, OrdersByCodeUnitsNotCodePoints) {
  // U+FF21 is above the lead surrogate of U+1F600 in UTF-16 but below it in code points.
  EXPECT_TRUE(utf16Less("\xF0\x9F\x98\x80", "\xEF\xBC\xA1"));
  EXPECT_FALSE(utf16Less("\xEF\xBC\xA1", "\xF0\x9F\x98\x80"));
  EXPECT_TRUE(utf16Less("a", "ab"));
  EXPECT_FALSE(utf16Less("ab", "ab"));
}

TEST(Utf16, RoundTripsLoneSurrogates) {
  const std::u16string units = {u'a', 0xD800, u'b', 0xD83D, 0xDE00};
  const std::string utf8 = fromUtf16(units);
  EXPECT_EQ(utf8, "a\xED\xA0\x80" "b\xF0\x9F\x98\x80");
  EXPECT_EQ(toUtf16(utf8), units);
}

}  // namespace
}  // namespace tsy
