/*
 * Tests the workbook writer at three depths: the sheet names it derives, the exact XML of the
 * parts it packs, and what independent programs read back. The last two work on one shared fixture
 * whose cells each provoke a particular rule, so a change to the fixture shifts expectations in
 * both. The XML test unpacks the bytes with readZip, while the last test writes them to a scratch
 * directory and runs command-line tools on them. Those tools are called by path, so that test
 * needs them installed.
 */
#include "engine/export/xlsx_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/export/zip_reader.h"
#include "test_support/scratch_files.h"

namespace tsy {
namespace {

using test_support::quotedPath;
using test_support::runCommand;
using test_support::TempDir;
using nlohmann::json;

// Wraps plain titles as sheets without rows, so the naming rules can be tested without any cell
// content.
std::vector<std::string> namesOf(const std::vector<std::string>& raw) {
  std::vector<WorkbookSheet> sheets;
  for (const std::string& name : raw) sheets.push_back({name, {}});
  return workbookSheetNames(sheets);
}

TEST(XlsxWriter, SheetNamesAreValidAndUnique) {
  // Each of these characters is one UTF-16 unit but three UTF-8 bytes. The expected cuts at 31 and
  // 28 characters therefore show that the limit is not counted in bytes.
  const std::string title40 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
  const std::string cut28 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八";
  const std::string cut31 = cut28 + "九十一";
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  // Runs of forbidden characters become one space and the ends are trimmed, so "x[1]:*?\" gives "x
  // 1". A title with nothing left takes its position, as in "Sheet2". Clashes ignore case, and a
  // counter is added to the name already tried: the third "T" meets "T", then "T 2", and ends as
  // "T 2 3". "History" gets a counter without any clash. A long title is shortened before its
  // counter goes on, so the result stays within 31 units. The emoji takes two units: 30 + 2
  // exceeds 31, so it goes whole.
  const Case cases[] = {
      {{"a/b", "x[1]:*?\\"}, {"a b", "x 1"}},
      {{"  spaced\u3000", ""}, {"spaced", "Sheet2"}},
      {{"T", "T", "T"}, {"T", "T 2", "T 2 3"}},
      {{"Data", "DATA", "data 2"}, {"Data", "DATA 2", "data 2 2"}},
      {{"History", "'quoted'"}, {"History 2", "quoted"}},
      {{title40, title40}, {cut31, cut28 + " 2"}},
      {{"a\x01" "b\xEF\xBF\xBE"}, {"a b"}},
      {{"//", "'"}, {"Sheet1", "Sheet2"}},
      {{std::string(30, 'x') + "😀"}, {std::string(30, 'x')}},  // a pair is never split
  };
  for (const Case& c : cases) EXPECT_EQ(namesOf(c.in), c.out) << c.in[0];
  // Counters past 99 still fit in 31 units.
  std::vector<std::string> many(120, std::string(40, 'n'));
  // Bytes equal units here because the names are plain ASCII.
  for (const std::string& name : namesOf(many)) EXPECT_LE(name.size(), 31u) << name;
  // The counter " 120" takes four units, which leaves 27 of the 31 for the title.
  EXPECT_EQ(namesOf(many).back(), std::string(27, 'n') + " 120");
}

// Three sheets, each with a job: one with nearly every kind of cell, one holding just a note, and
// one without name or rows. "A B" equals the cleaned "a/b" except for case, which forces the name
// "A B 2", and the nameless third sheet becomes "Sheet3".
std::vector<WorkbookSheet> fixture() {
  WorkbookSheet a{"a/b", {}};
  a.rows.push_back({textCell("Header列", CellLook::Header), textCell("σ", CellLook::Header), textCell("数值", CellLook::Header)});
  // The 6 asks for more decimals than the writer grants: the cell comes back with the format
  // "0.0000", while its stored value keeps all its digits.
  a.rows.push_back({numberCell(0.125, 2), numberCell(1.23456789, 6), textCell("x<&>\"y")});
  a.rows.push_back({textCell("manual", CellLook::Manual), numberCell(5, 0, CellLook::Locked), numberCell(7, std::nullopt, CellLook::Both)});
  // A row without cells must still count, or the rows below would move up by one.
  a.rows.emplace_back();
  a.rows.push_back({emptyCell(CellLook::Excluded), numberCell(std::numeric_limits<double>::quiet_NaN(), 2),
                    textCell(" lead", CellLook::Imputed)});
  a.rows.push_back({textCell("a note that is much wider than any column may become", CellLook::Note)});
  // The control character, U+FFFF and the encoded lone surrogate are not allowed in XML 1.0, and
  // cell text drops them without leaving a space, unlike sheet names. The literal is split after
  // \x01 because the "c" that follows would be read as another hex digit.
  a.rows.push_back({textCell("bad\x01" "ctl\xEF\xBF\xBF\xED\xA0\x80"), emptyCell(), textCell("")});
  WorkbookSheet notes{"A B", {{textCell("only a note", CellLook::Note)}}};
  WorkbookSheet empty{"", {}};
  return {a, notes, empty};
}

// A missing part makes at() throw, which fails the test at once instead of comparing against empty
// text.
std::string entryText(const std::map<std::string, std::vector<std::uint8_t>>& parts, const std::string& name) {
  const auto& bytes = parts.at(name);
  return {bytes.begin(), bytes.end()};
}

TEST(XlsxWriter, PackagePartsAndCellXml) {
  const std::vector<std::uint8_t> xlsx = writeXlsx(fixture());
  const auto parts = readZip(xlsx, [](std::string_view, std::uint64_t) { return true; });
  // Five fixed parts plus one for each of the three sheets.
  ASSERT_EQ(parts.size(), 8u);
  const std::string sheet1 = entryText(parts, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet1.find("<c r=\"A2\" s=\"3\"><v>0.125</v></c><c r=\"B2\" s=\"5\"><v>1.23456789</v></c>"),
            std::string::npos);
  EXPECT_NE(sheet1.find("<t>x&lt;&amp;&gt;&quot;y</t>"), std::string::npos);
  EXPECT_NE(sheet1.find("<row r=\"4\"/>"), std::string::npos);
  EXPECT_NE(sheet1.find("<c r=\"A5\" s=\"36\"/>"), std::string::npos);          // empty but styled
  // The value was given two decimals, yet it is written as inline text in plain style 0, since it
  // is not a number.
  EXPECT_NE(sheet1.find("<c r=\"B5\" s=\"0\" t=\"inlineStr\"><is><t>NaN</t>"), std::string::npos);
  EXPECT_NE(sheet1.find("<t xml:space=\"preserve\"> lead</t>"), std::string::npos);
  EXPECT_NE(sheet1.find("<row r=\"7\"><c r=\"A7\" s=\"0\" t=\"inlineStr\"><is><t>badctl</t></is></c></row>"),
            std::string::npos);  // empty plain cells are left out
  // The long note in A6 sits in the first column but does not count towards its width, which stays
  // at 10.7.
  EXPECT_NE(sheet1.find("<cols><col min=\"1\" max=\"1\" width=\"10.7\" customWidth=\"1\"/>"
                        "<col min=\"2\" max=\"2\" width=\"10.8\" customWidth=\"1\"/>"
                        "<col min=\"3\" max=\"3\" width=\"8.6\" customWidth=\"1\"/></cols>"),
            std::string::npos);
  const std::string sheet2 = entryText(parts, "xl/worksheets/sheet2.xml");
  EXPECT_EQ(sheet2.find("<cols"), std::string::npos);  // notes only: no widths, and never an empty <cols/>
  EXPECT_NE(entryText(parts, "xl/worksheets/sheet3.xml").find("<sheetData/>"), std::string::npos);
  const std::string styles = entryText(parts, "xl/styles.xml");
  EXPECT_NE(styles.find("<cellStyleXfs count=\"1\">"), std::string::npos);
  EXPECT_NE(styles.find("<cellXfs count=\"48\">"), std::string::npos);
  EXPECT_NE(entryText(parts, "xl/workbook.xml").find("<sheet name=\"A B 2\" sheetId=\"2\" r:id=\"rId2\"/>"),
            std::string::npos);
  // Sheets take the first relationship ids, so with three sheets the styles part gets rId4. Adding
  // a sheet to the fixture moves this number.
  EXPECT_NE(entryText(parts, "xl/_rels/workbook.xml.rels").find("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/"
                                                                "officeDocument/2006/relationships/styles\""),
            std::string::npos);
}

// openpyxl, xmllint, unzip and LibreOffice read the same workbook.
TEST(XlsxWriter, RealReadersAcceptTheWorkbook) {
  TempDir dir("xlsx");
  const std::vector<std::uint8_t> xlsx = writeXlsx(fixture());
  const auto file = dir.write("book.xlsx", xlsx);

  // The listing keeps archive order, so this pins the order in which the parts are written as well
  // as their names.
  const auto list = runCommand("/usr/bin/unzip -Z1 " + quotedPath(file));
  EXPECT_EQ(list.output,
            "[Content_Types].xml\n_rels/.rels\nxl/workbook.xml\nxl/_rels/workbook.xml.rels\nxl/styles.xml\n"
            "xl/worksheets/sheet1.xml\nxl/worksheets/sheet2.xml\nxl/worksheets/sheet3.xml\n");
  const auto test = runCommand("/usr/bin/unzip -t " + quotedPath(file));
  EXPECT_EQ(test.status, 0) << test.output;

  std::string parts;
  for (const auto& [name, bytes] : readZip(xlsx, [](std::string_view, std::uint64_t) { return true; })) {
    parts += " " + quotedPath(dir.write("parts/" + name, bytes));
  }
  // This proves that each part is well-formed XML; no schema is involved.
  const auto lint = runCommand("/usr/bin/xmllint --noout" + parts);
  EXPECT_EQ(lint.status, 0) << lint.output;

  // TSY_EXPORT_DIR must be a string literal supplied by the build, as it is joined to its
  // neighbours at compile time.
  const auto read = runCommand("/usr/bin/python3 " TSY_EXPORT_DIR "/read_workbook.py " + quotedPath(file));
  ASSERT_EQ(read.status, 0) << read.output;
  const json book = json::parse(read.output);
  ASSERT_EQ(book["sheets"].size(), 3u);
  EXPECT_EQ(book["sheets"][0]["name"], "a b");
  EXPECT_EQ(book["sheets"][1]["name"], "A B 2");
  EXPECT_EQ(book["sheets"][2]["name"], "Sheet3");
  const json& c = book["sheets"][0]["cells"];
  // Compares just the properties listed in want, so a property that is not named goes unchecked.
  // The cell and each named property must exist in the output, because operator[] on a const json
  // object cannot add a missing key.
  const auto expect = [&](const char* ref, const json& want) {
    for (auto it = want.begin(); it != want.end(); ++it) EXPECT_EQ(c[ref][it.key()], it.value()) << ref << " " << it.key();
  };
  expect("A1", {{"value", "Header列"}, {"bold", true}, {"fill", "FFE8EAED"}, {"font", "Arial Unicode MS"}, {"size", 11}});
  expect("A2", {{"value", 0.125}, {"format", "0.00"}, {"fill", nullptr}, {"bold", false}});
  expect("B2", {{"value", 1.23456789}, {"format", "0.0000"}});
  expect("C2", {{"value", "x<&>\"y"}, {"format", "General"}});
  expect("A3", {{"value", "manual"}, {"fill", "FFFFC78A"}, {"border", nullptr}});
  expect("B3", {{"value", 5}, {"format", "0"}, {"border", "medium"}, {"fill", nullptr}});
  // Shows that this look combines the two above: the fill of A3 with the border of B3.
  expect("C3", {{"value", 7}, {"format", "General"}, {"border", "medium"}, {"fill", "FFFFC78A"}});
  expect("A5", {{"value", nullptr}, {"strike", true}, {"colour", "FF777777"}, {"fill", "FFDDDDDD"}});
  expect("B5", {{"value", "NaN"}});
  expect("C5", {{"value", " lead"}, {"italic", true}, {"fill", "FFFFF2A8"}});
  expect("A6", {{"italic", true}, {"size", 10}, {"colour", "FF666666"}});
  expect("A7", {{"value", "badctl"}});
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(book["sheets"][0]["widths"], (json{{"A", 10.7}, {"B", 10.8}, {"C", 8.6}}));
  EXPECT_EQ(book["sheets"][1]["widths"], json::object());

  // A profile of its own keeps the conversion apart from the user's settings and from an office
  // instance that is already running.
  const std::string profile = "file://" + (dir.path() / "lo-profile").string();
  const auto office = runCommand("timeout 180 /usr/bin/soffice --headless --norestore -env:UserInstallation=" + profile +
                                 " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " + quotedPath(dir.path() / "lo") + " " + quotedPath(file));
  ASSERT_EQ(office.status, 0) << office.output;
  const std::string csv = test_support::readText(dir.path() / "lo" / "book.csv");
  // The CSV holds the first sheet, and 44 in the filter options is the code of the comma that
  // separates its fields.
  EXPECT_NE(csv.find("Header列,σ,数值"), std::string::npos) << csv;
  // 0.125 appears as 0.13 with two decimals, and 1.23456789 as 1.2346 with four.
  EXPECT_NE(csv.find("0.13,1.2346,"), std::string::npos) << csv;  // cells as shown: the number formats apply
}

}  // namespace
}  // namespace tsy
