/*
 * Checks the CSV text as exact strings: a whole file first, then single cells through csvCell,
 * then the comment line with awkward item texts. The cases share one provenance without an
 * instrument, which the last one adds.
 */
#include "engine/export/table_csv.h"

#include <gtest/gtest.h>

#include <limits>

namespace tsy {
namespace {

using nlohmann::json;

// The values follow the field order of CsvProvenance, not the order of the printed line; six of
// them are plain strings, so a swap would still compile.
CsvProvenance provenance() {
  return {"教学演示", "FD-2026-0001", "foundation", "0.1.0", "7K2M-Q9XA", "SN900731", std::nullopt};
}

TEST(TableCsv, WritesTheWholeFile) {
  ResultTable t;
  t.id = "t";
  t.title = "光斑读数";
  t.columns = {{"name", "名称", std::nullopt, std::nullopt},
               {"x", "x", "px", 2},
               {"y", "y, z", std::nullopt, std::nullopt}};
  // 0.125 is an exact tie and gives 0.13, while the double nearest 2.675 lies just below it and
  // gives 2.67. The third row has a null, an infinity and a missing key, and all three leave an
  // empty cell.
  t.rows = {json{{"name", "a\"b,c"}, {"x", 0.125}, {"y", 0.1}},
            json{{"name", "=SUM(A1)"}, {"x", -0.001}, {"y", -5}},
            json{{"name", nullptr}, {"x", std::numeric_limits<double>::infinity()}},
            json{{"name", "line\nbreak"}, {"x", 2.675}, {"y", 1e21}}};
  const std::string csv = writeTableCsv(t, provenance());
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "# data_origin=simulated; 模拟数据，非实验结果 · SIMULATED; purpose=教学演示; module=foundation; algo=0.1.0; "
            "seed=FD-2026-0001; check=7K2M-Q9XA; device_sn=SN900731; table=光斑读数\r\n"
            "名称,x (px),\"y, z\",data_origin\r\n"
            "\"a\"\"b,c\",0.13,0.1,simulated\r\n"
            "'=SUM(A1),-0.00,-5,simulated\r\n"
            ",,,simulated\r\n"
            "\"line\nbreak\",2.67,1e+21,simulated\r\n");
}

// Only the first character counts, so "a=b" stays as it is, and only texts are guarded, so the
// number -3.5 does too.
TEST(TableCsv, CellsThatSpreadsheetsWouldEvaluateAreKeptAsText) {
  const std::pair<json, const char*> cases[] = {
      {"=1+1", "'=1+1"},   {"+49 30", "'+49 30"}, {"-x", "'-x"},        {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},     {"\rx", "\"'\rx\""},   {"a=b", "a=b"},       {"", ""},
      {-3.5, "-3.5"},      {json(nullptr), ""},   {true, "true"},       {"x\"", "\"x\"\"\""},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(csvCell(value, std::nullopt), expected) << value.dump();
  EXPECT_EQ(csvCell(-0.004, 2), "-0.00");
  EXPECT_EQ(csvCell(std::numeric_limits<double>::quiet_NaN(), 2), "");
}

TEST(TableCsv, InstrumentAndOddTitlesCannotBreakTheCommentLine) {
  CsvProvenance p = provenance();
  p.instrument = CsvInstrument{"Bio;Rad", "CFX\r\n96"};
  const std::string line = csvProvenanceLine(p, "a\nb");
  // Comparing from the instrument item to the end also proves that the table item still comes
  // last.
  EXPECT_EQ(line.substr(line.find("; instrument=")), "; instrument=Bio Rad CFX  96; table=a b");
}

}  // namespace
}  // namespace tsy
