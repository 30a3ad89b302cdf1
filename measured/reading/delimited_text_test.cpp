/*
 * Checks the delimiter choice on small sets of lines, then whole texts through readDelimitedText,
 * comparing the resulting cells. The last three tests build large inputs to cross the row and
 * column limits and check the truncation counts. They spell out 20000 and 400 as literals, so a
 * change to either limit must be made here too.
 */
#include "measured/reading/delimited_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsy::measured {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(DelimitedText, ChoosesTheDelimiterByScore) {
  struct Case {
    std::vector<std::string_view> lines;
    char delimiter;
  };
  // In the third case comma scores 3 x 2 = 6 against 2 x 1 = 2 for semicolon. With no lines at all
  // nothing scores above zero, which leaves tab.
  const Case cases[] = {
      {{"a\tb,c", "1\t2,3"}, '\t'},   // one tab and one comma per line: the tie goes to tab
      {{"a;b;c", "1,5;2,5;3"}, ';'},  // decimal commas: 3 x 2 beats 2 x 1
      {{"a,b,c", "1,2,3", "x;y"}, ','},
      {{"\"a,b\";c", "1;2"}, ';'},              // a comma inside quotes does not split
      {{"one", "two"}, '\t'},                   // nothing splits: tab
      {{"a,b,c,d", "1;2", "3;4", "5;6"}, ';'},  // 2 x 3 beats 4 x 1
      {{}, '\t'},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(chooseDelimiter(cases[i].lines), cases[i].delimiter) << i;
  }
}

// The comment is taken off before sampling. Semicolon then scores 2 x 3 = 6 and comma, found only
// in the decimal 1,5, scores 2.
TEST(DelimitedText, SemicolonFileWithCommentKeepsTheComment) {
  const Sheet sheet = readDelimitedText("# data_origin=simulated; seed=1\n组;值\nA;1,5\nB;2\n", "数据");
  EXPECT_EQ(sheet.name, "数据");
  EXPECT_EQ(sheet.comments, std::vector<std::string>{"# data_origin=simulated; seed=1"});
  EXPECT_EQ(sheet.cells, (Rows{{"组", "值"}, {"A", "1,5"}, {"B", "2"}}));
  EXPECT_FALSE(sheet.truncated);
}

// The blank line ends the comments, so the later # line is data. That blank line stays as a row
// with one empty cell, because only trailing empty rows are dropped.
TEST(DelimitedText, CommentsEndAtTheFirstOtherLine) {
  const Sheet sheet = readDelimitedText("\xEF\xBB\xBF  # one\r\n#two\r\n\r\n# not a comment\r\na,b\r\n", "数据");
  EXPECT_EQ(sheet.comments, (std::vector<std::string>{"  # one", "#two"}));
  EXPECT_EQ(sheet.cells, (Rows{{""}, {"# not a comment"}, {"a", "b"}}));
}

TEST(DelimitedText, QuotedFieldsKeepBreaksQuotesAndDelimiters) {
  const Sheet sheet =
      readDelimitedText("name,note\r\nA,\"line one\r\nline \"\"two\"\", end\"\r\nB, x\"y\" \r\n", "数据");
  // Quotes are special only as the very first character of a field. The last field starts with a
  // space, so its quotes are kept and only the outer spaces go.
  EXPECT_EQ(sheet.cells, (Rows{{"name", "note"}, {"A", "line one\r\nline \"two\", end"}, {"B", "x\"y\""}}));
}

TEST(DelimitedText, RecordsAndCells) {
  struct Case {
    const char* text;
    Rows rows;
  };
  // In the second case the lone comma and the blank lines after it all give empty rows and go. In
  // the fourth, text after a closing quote joins the field and an unclosed quote runs to the end.
  const Case cases[] = {
      {"a,b\rc,d\ne,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},             // CR, LF, no final break
      {"a,b\n\n c ,\td\u3000\n,\n\n \n", {{"a", "b"}, {""}, {"c", "d"}}},  // trimmed; trailing empties go
      {"a,b,\n1", {{"a", "b", ""}, {"1"}}},
      {"\"a\"x,\"unclosed\nrest", {{"ax", "unclosed\nrest"}}},
      {"\"\",\"\"\"\"", {{"", "\""}}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readDelimitedText(c.text, "数据").cells, c.rows) << c.text;
}

TEST(DelimitedText, KeepsTwentyThousandRecordsAndCountsTheRest) {
  std::string text = "group,value\n";
  for (int i = 1; i < 25000; ++i) text += "A," + std::to_string(i) + "\n";
  text += "  \t\n\n";  // blank lines past the limit are not counted
  const Sheet sheet = readDelimitedText(text, "数据");
  ASSERT_EQ(sheet.cells.size(), 20000u);
  // The header takes one of the 20000 places, so the last value kept is 19999; the other 5000
  // records are only counted.
  EXPECT_EQ(sheet.cells.back(), (std::vector<std::string>{"A", "19999"}));
  ASSERT_TRUE(sheet.truncated);
  EXPECT_EQ(sheet.truncated->rowsRead, 20000u);
  EXPECT_EQ(sheet.truncated->totalRows, 25000u);
  EXPECT_EQ(sheet.truncated->colsRead, 2u);
  EXPECT_EQ(sheet.truncated->maxColumns, 2u);
}

TEST(DelimitedText, RecordsPastTheLimitAreCountedWhole) {
  // A quoted line break past the limit does not make two records; ",," holds something.
  std::string text;
  // These lines fill the limit exactly, so both later records are counted without being kept. The
  // sampled lines hold no delimiter, so tab is chosen and the commas count as ordinary characters.
  for (int i = 0; i < 20000; ++i) text += "x\n";
  text += "\"a\nb\",c\n,,\n";
  const Sheet sheet = readDelimitedText(text, "数据");
  ASSERT_TRUE(sheet.truncated);
  EXPECT_EQ(sheet.truncated->totalRows, 20002u);
}

TEST(DelimitedText, KeepsFourHundredCellsAndCountsTheWidest) {
  std::string wide;
  for (int i = 0; i < 450; ++i) wide += (i ? "," : "") + std::to_string(i);
  const Sheet sheet = readDelimitedText("a,b\n" + wide + "\n", "数据");
  ASSERT_EQ(sheet.cells.size(), 2u);
  EXPECT_EQ(sheet.cells[1].size(), 400u);
  EXPECT_EQ(sheet.cells[1].back(), "399");
  ASSERT_TRUE(sheet.truncated);
  EXPECT_EQ(sheet.truncated->rowsRead, 2u);
  // Width alone sets the truncation here, so the total equals the rows read.
  EXPECT_EQ(sheet.truncated->totalRows, 2u);
  EXPECT_EQ(sheet.truncated->colsRead, 400u);
  EXPECT_EQ(sheet.truncated->maxColumns, 450u);
}

}  // namespace
}  // namespace tsy::measured
