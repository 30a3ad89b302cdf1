/*
 * Runs loadTable on whole files held in memory or read from testdata and compares the user's
 * messages, the cleaned name, the kind, the decoded cells and the refusal text. The last two tests
 * go full circle: a simulated table is fingerprinted and exported, its marks are removed, and the
 * copy is loaded with and without the list of known fingerprints. The copies carry no name or
 * comment mark, so only that list can tell them from measured data.
 */
#include "measured/reading/load_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/base/failure.h"
#include "engine/export/export_workbook.h"
#include "engine/export/table_csv.h"
#include "measured/reading/text_decoding.h"
#include "engine/export/xlsx_writer.h"
#include "engine/provenance/digests.h"
#include "measured/reading/refusal.h"

namespace tsy::measured {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A missing file yields no bytes rather than an error here, and loadTable then fails with its
// message for empty files.
Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(TSY_READING_DIR) + "/testdata/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns the message of the Failure, or a marker text when loading succeeds, so both outcomes can
// be compared as strings. The known list is empty, so no fingerprint search takes part.
std::string failureOf(std::string_view name, const Bytes& bytes) {
  try {
    loadTable(name, bytes, {});
  } catch (const Failure& f) {
    return f.what();
  }
  return "(loaded)";
}

TEST(LoadTable, FailsWithTheUsersMessages) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // The .xls rows fail by name: neither content starts with "PK", so the text branch is taken and
  // stops before decoding. The last row carries the ZIP signature, so its message comes from the
  // workbook reader. The rows with a lone comment or only blanks decode well but leave no cells.
  const Case cases[] = {
      {"a.csv", {}, "文件是空的"},
      {"a.csv", Bytes(kMaxTableBytes + 1, 'x'), "文件超过 20 MB，这个工具不处理这么大的表"},
      {"old.xls", bytesOf("a\tb\n1\t2\n"), "旧版 .xls 格式读不了，请另存为 .xlsx 或 .csv"},
      {"OLD.XLS", bytesOf("\xD0\xCF\x11\xE0"), "旧版 .xls 格式读不了，请另存为 .xlsx 或 .csv"},
      {"a.csv", bytesOf("# only a comment\n"), "没有读到任何数据行"},
      {"a.csv", bytesOf(" \r\n\t\r\n"), "没有读到任何数据行"},
      {"a.xlsx", bytesOf("PK\x03\x04not really"), "这不是有效的 .xlsx 文件"},
  };
  // The byte count is printed because several rows share the name a.csv.
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.name, c.bytes), c.message) << c.name << " " << c.bytes.size();
  // The size limit itself is allowed.
  EXPECT_EQ(failureOf("a.csv", Bytes(kMaxTableBytes, 'x')), "(loaded)");
}

TEST(LoadTable, CleansTheName) {
  struct Case {
    std::string name;
    std::string cleaned;
  };
  // 199 units leave room for exactly one more below the limit of 200, so the character that
  // follows decides whether it fits or is dropped whole.
  const std::string longAscii(199, 'a');
  const Case cases[] = {
      {"a\tb\x01.csv", "a b .csv"},
      {"", "未命名"},
      {longAscii + "表格", longAscii + "表"},       // 200 characters, the second CJK one cut whole
      {longAscii + "\xF0\x9F\x98\x80", longAscii},  // an emoji takes two UTF-16 units: cut
      {std::string(300, 'b'), std::string(200, 'b')},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanTableName(c.name), c.cleaned) << c.name;
}

TEST(LoadTable, KindFollowsTheNameAndTheContainer) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* kind;
  };
  // In PK.csv the third byte is a comma, not 3, 5 or 7, so the signature test fails and the name
  // decides. plate.dat goes through the same text reader as the .csv rows; only its kind differs.
  const Case cases[] = {
      {"a.csv", bytesOf("a,b\n"), "csv"},
      {"A.TSV", bytesOf("a\tb\n"), "csv"},
      {"粘贴的数据.txt", bytesOf("a\tb\n"), "csv"},
      {"plate.dat", bytesOf("a\tb\n"), "text"},
      {"PK.csv", bytesOf("PK,AUC\n1,2\n"), "csv"},     // a header that starts with PK is still text
      {"book.csv", fixture("openpyxl.xlsx"), "xlsx"},  // the bytes decide, not the name
  };
  for (const Case& c : cases) EXPECT_EQ(loadTable(c.name, c.bytes, {}).kind, c.kind) << c.name;
}

TEST(LoadTable, KeepsTheFileWholeWithItsHash) {
  // Two lines of four bytes each, which gives the size of 8 below; the hash is taken over these
  // raw bytes, before any decoding.
  const Bytes bytes = bytesOf("a,b\n1,2\n");
  const TableFile file = loadTable("a.csv", bytes, {});
  EXPECT_EQ(file.name, "a.csv");
  EXPECT_EQ(file.sha256, "492d5ea496056f1a6a6592241032fab764c321596317930b4fa0e1e8bc3b7470");
  EXPECT_EQ(file.size, 8u);
  EXPECT_EQ(file.bytes, bytes);
  ASSERT_EQ(file.sheets.size(), 1u);
  EXPECT_EQ(file.sheets[0].name, "数据");
  EXPECT_EQ(file.sheets[0].cells, (Rows{{"a", "b"}, {"1", "2"}}));
  EXPECT_FALSE(file.refused);
}

TEST(LoadTable, ReadsGb18030WhenTheBytesAreNotUtf8) {
  // testdata/make_fixtures.py: written by iconv -t GB18030, with a four-byte character.
  const TableFile file = loadTable("gb.csv", fixture("gb18030.csv"), {});
  // The four-byte character is followed directly by a two-byte one, so consuming the wrong length
  // for the first would garble the second as well.
  EXPECT_EQ(file.sheets[0].cells,
            (Rows{{"分组", "浓度（μg/mL）", "备注"}, {"对照", "1.5", "𠀀字"}, {"处理", "2.5", "€"}}));
}

TEST(LoadTable, MarksBytesThatAreNeitherUtf8NorGb18030) {
  // 0xFF is no GB18030 lead byte, and a lead byte at the very end has nothing to lead.
  const TableFile file = loadTable("a.csv",
                                   bytesOf("\xB7\xD6,\xFF"
                                           "x\n1,\x81"),
                                   {});
  // B7 D6 is a valid GB18030 pair and reads as 分. EF BF BD is U+FFFD in UTF-8: one stands for the
  // FF, with the x after it kept, and one for the 81 that ends the input.
  EXPECT_EQ(file.sheets[0].cells, (Rows{{"分", "\xEF\xBF\xBDx"}, {"1", "\xEF\xBF\xBD"}}));
}

// Excel's "Unicode text" export: UTF-16 with a byte-order mark, either byte order, written by
// Python's codecs; a lone surrogate and a cut last unit are marked, not dropped.
TEST(LoadTable, ReadsUtf16WithItsByteOrderMark) {
  const Rows expected = {{"分组", "浓度"}, {"对照", "1.5"}, {"𠀀", "2"}};
  const struct {
    const char* name;
    // Built with an explicit length of 44 bytes (22 units), because the text holds zero bytes at
    // which a plain C string would end.
    std::string bytes;
  } cases[] = {
      // "分组\t浓度\r\n对照\t1.5\r\n𠀀\t2\r\n".encode("utf-16-le") after the mark FF FE.
      {"le", std::string("\xFF\xFE\x06\x52\xC4\x7E\x09\x00\x53\x6D\xA6\x5E\x0D\x00\x0A\x00\xF9\x5B\x67\x71"
                         "\x09\x00\x31\x00\x2E\x00\x35\x00\x0D\x00\x0A\x00\x40\xD8\x00\xDC\x09\x00\x32\x00"
                         "\x0D\x00\x0A\x00", 44)},
      {"be", std::string("\xFE\xFF\x52\x06\x7E\xC4\x00\x09\x6D\x53\x5E\xA6\x00\x0D\x00\x0A\x5B\xF9\x71\x67"
                         "\x00\x09\x00\x31\x00\x2E\x00\x35\x00\x0D\x00\x0A\xD8\x40\xDC\x00\x00\x09\x00\x32"
                         "\x00\x0D\x00\x0A", 44)},
  };
  for (const auto& c : cases) {
    const TableFile file = loadTable("unicode.txt", bytesOf(c.bytes), {});
    EXPECT_EQ(file.sheets[0].cells, expected) << c.name;
  }
  // A lone high surrogate before "a", then half a unit.
  EXPECT_EQ(decodeUtf16(bytesOf(std::string("\x00\xD8\x61\x00\x62", 5)), false), "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
}

TEST(LoadTable, ReadsPastedText) {
  // The last line has no line break; its row must still appear in the cells.
  const std::string pasted = "对照\t处理\n1.2\t2.3\n1.5\t2.9\n1.1\t2.4";
  const TableFile file = loadTable("粘贴的数据.txt", bytesOf(pasted), {});
  EXPECT_EQ(file.kind, "csv");
  EXPECT_EQ(file.sheets[0].cells, (Rows{{"对照", "处理"}, {"1.2", "2.3"}, {"1.5", "2.9"}, {"1.1", "2.4"}}));
}

TEST(LoadTable, RefusesWithTheFullText) {
  const TableFile file = loadTable("SIM_plot.csv", bytesOf("a\n1\n"), {});
  EXPECT_EQ(file.refused,
            "这份表是本工具导出的模拟数据（文件名以 SIM_ 开头（SIM_plot.csv）），不能当作实测数据来分析。"
            "它可以用作「蓝本模拟」的输入。");
  EXPECT_EQ(file.sheets.size(), 1u);  // a refused file is kept whole
}

// A simulated result table whose values carry more digits than its columns show.
ResultTable simulatedTable() {
  ResultTable table;
  table.id = "summary";
  table.title = "细胞活力";
  table.columns = {{"group", "组", {}, {}}, {"value", "活力", "%", 2}, {"od", "OD", {}, 3}};
  // Four values for each group, the smallest set that is fingerprinted, so both groups can be
  // recognised on their own as well as the whole column. With two decimals 81.23456 is exported as
  // 81.23.
  const double values[] = {81.23456, 79.98765, 85.5, 83.33333, 42.11111, 40.98765, 44.4444, 39.2};
  for (int i = 0; i < 8; ++i) {
    table.rows.push_back({{"group", i < 4 ? "对照" : "处理"}, {"value", values[i]}, {"od", 0.1 + 0.0123456 * i}});
  }
  return table;
}

// Expects CR LF after every line, the last one included: otherwise end would be npos and pos would
// wrap round to the start of the text.
std::string withoutMarks(const std::string& csv) {
  // What a user's copy keeps: no comment line, no data_origin column.
  std::string out;
  // Starts behind the first line break, which leaves the comment line out.
  std::size_t pos = csv.find("\r\n") + 2;
  while (pos < csv.size()) {
    const std::size_t end = csv.find("\r\n", pos);
    const std::string line = csv.substr(pos, end - pos);
    // Cuts at the last comma, so data_origin must be the last column and its text must hold no
    // comma. Lines are rejoined with a bare line feed, as another program might save them.
    out += line.substr(0, line.rfind(',')) + "\n";
    pos = end + 2;
  }
  return out;
}

TEST(LoadTable, RecognisesAStrippedCopyOfASimulatedCsv) {
  const ResultTable table = simulatedTable();
  const std::set<std::string> fingerprints = tableFingerprints(std::span(&table, 1));
  const std::vector<std::string> known(fingerprints.begin(), fingerprints.end());
  const std::string csv = writeTableCsv(
      table, CsvProvenance{"教学演示", "CV-2026-0001", "viability", "0.1.0", "ABCD-EFGH", "SN900731", std::nullopt});

  // The known list would match too, but marks are tested before fingerprints, so the reason names
  // the comment line.
  const TableFile marked = loadTable("viability.csv", bytesOf(csv), known);
  EXPECT_EQ(marked.refused, refusalText("文件首行注明了 data_origin=simulated"));

  const std::string stripped = withoutMarks(csv);
  // The inner find gives the end of the header and the outer one the end of the next line, so
  // exactly two lines are compared. This pins that the copy holds rounded values.
  ASSERT_EQ(stripped.substr(0, stripped.find('\n', stripped.find('\n') + 1)), "组,活力 (%),OD\n对照,81.23,0.100");
  // The copy has only rounded numbers such as 81.23, so the match requires that tableFingerprints
  // also covers the values as displayed.
  EXPECT_EQ(loadTable("copy.csv", bytesOf(stripped), known).refused,
            refusalText("其中一组数值与本机导出过的一份模拟数据完全相同"));
  // The same bytes without the list load unrefused, which shows that the fingerprint alone made
  // the difference above.
  EXPECT_FALSE(loadTable("copy.csv", bytesOf(stripped), {}).refused);
}

TEST(LoadTable, RecognisesSimulatedWorkbooks) {
  const ResultTable table = simulatedTable();
  const std::vector<std::string> provenance = {"模拟数据，非实验结果 · SIMULATED", "用途：教学演示", "模块：x",
                                               "种子：1", "校验码：ABCD-EFGH"};
  // Neither the name nor the empty known list can cause a refusal here, so it has to come from the
  // marks the export writes into the workbook.
  const TableFile exported =
      loadTable("viability.xlsx", writeXlsx(exportWorkbook(std::span(&table, 1), {}, provenance)), {});
  ASSERT_TRUE(exported.refused);

  // A workbook that keeps only the values (at full precision) is known by its fingerprints.
  std::vector<WorkbookSheet> copy(1);
  copy[0].rows.push_back({textCell("组"), textCell("活力")});
  // Numbers go in unrounded, 81.23456 and not 81.23, so this match needs fingerprints of the full
  // values, where the CSV copy needed the rounded ones.
  for (const auto& row : table.rows) copy[0].rows.push_back({textCell(row["group"]), numberCell(row["value"])});
  const std::set<std::string> fingerprints = tableFingerprints(std::span(&table, 1));
  const std::vector<std::string> known(fingerprints.begin(), fingerprints.end());
  EXPECT_EQ(loadTable("copy.xlsx", writeXlsx(copy), known).refused,
            refusalText("其中一组数值与本机导出过的一份模拟数据完全相同"));
  EXPECT_FALSE(loadTable("copy.xlsx", writeXlsx(copy), {}).refused);
}

}  // namespace
}  // namespace tsy::measured
