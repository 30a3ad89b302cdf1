/*
 * Checks the workbook reader against saved files from other programs, the project's own export
 * writer, and packages put together in memory. The latter are made either with writeZip, for
 * correct archives around chosen XML, or byte by byte with rawZip, where the declared size can
 * differ from the data. The program-wide operator new is replaced to record the largest single
 * allocation, and the tests on size limits switch this on just around the calls they measure.
 * Failures are compared by their full message, which also tells at which step the reader stopped.
 */
#include "measured/reading/xlsx_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/base/failure.h"
#include "engine/export/xlsx_writer.h"
#include "engine/export/zip_writer.h"

// The largest single allocation while tracking is on: shows that a workbook's claimed sizes
// never turn into memory before the reader has checked them.
namespace {
std::atomic<bool> gTracking{false};
std::atomic<std::size_t> gLargest{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that and warns about the pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // Only the largest single request counts, not the sum. Tracking is off by default, so building
  // the archives does not disturb the figure.
  if (gTracking && size > gLargest) gLargest = size;
  // malloc(0) may return null, which would look like exhausted memory here, while operator new
  // must return a pointer for size 0 too.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tsy::measured {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Bytes = std::vector<std::uint8_t>;

const std::string kNotXlsx = "这不是有效的 .xlsx 文件";
const std::string kNoWorkbook = "这个 .xlsx 文件里没有工作簿";
const std::string kNoSheets = "这个 .xlsx 文件里没有读到工作表";

Bytes fixture(const std::string& name) {
  // TSY_READING_DIR has to be defined by the build. Binary mode keeps the bytes as they are; a
  // file that cannot be opened gives empty bytes, so the test fails only once they are read as a
  // workbook.
  std::ifstream in(std::string(TSY_READING_DIR) + "/testdata/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A package of the given parts, deflated by the exports' own ZIP writer.
Bytes package(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<Bytes> contents;
  for (const auto& part : parts) contents.push_back(bytesOf(part.second));
  std::vector<ZipEntry> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) entries.push_back({parts[i].first, contents[i]});
  return writeZip(entries, 6);
}

const char* const kSpreadsheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Binds the prefix r, so callers can write r:id in the sheet elements they pass. The text goes in
// unescaped, which lets a test supply any markup.
std::string workbookXml(const std::string& sheets) {
  return std::string("<workbook xmlns=\"") + kSpreadsheetNs +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + sheets +
         "</sheets></workbook>";
}

std::string sheetXml(const std::string& rows) {
  return std::string("<worksheet xmlns=\"") + kSpreadsheetNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// Gives the message of the Failure, or (read) when there was none, so an unexpected success shows
// up as a differing string. Other exceptions are let through and fail the test.
std::string failureOf(const Bytes& bytes, const XlsxLimits& limits = {}) {
  try {
    readXlsx(bytes, limits);
  } catch (const Failure& f) {
    return f.what();
  }
  return "(read)";
}

TEST(XlsxReader, ReadsAnOpenpyxlWorkbook) {
  // testdata/make_fixtures.py: inline strings, booleans, a date, a formula without a cached
  // value, an empty row inside and a styled empty row at the end.
  const std::vector<Sheet> sheets = readXlsx(fixture("openpyxl.xlsx"));
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "测量");
  // The empty fifth row stays because a later row has a value, while the styled one at the end is
  // gone. The date is its stored number, 45293, and the value in column F is preceded by five
  // empty texts.
  EXPECT_EQ(sheets[0].cells, (Rows{{"组别", "数值", "备注", "通过"},
                                   {"对照", "1.5", "a & b <c>", "TRUE"},
                                   {"对照", "0.3", "", "FALSE"},
                                   {"处理", "3", "空格", "TRUE"},
                                   {},
                                   {"处理", "45293"},
                                   {"", "", "", "", "", "7"}}));
  EXPECT_FALSE(sheets[0].truncated);
  EXPECT_EQ(sheets[1].name, "第二页");
  EXPECT_EQ(sheets[1].cells, (Rows{{"1", "1"}, {"2", "4"}, {"3", "9"}, {"4", "16"}, {"5", "25"}}));
}

TEST(XlsxReader, ReadsALibreOfficeWorkbook) {
  // Shared strings with rich-text runs (GA, bold PD, H) and an entity in a sheet name.
  const std::vector<Sheet> sheets = readXlsx(fixture("libreoffice.xlsx"));
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "样品");
  EXPECT_EQ(sheets[0].cells, (Rows{{"基因", "Cq"}, {"GAPDH", "18.25"}, {"IL6", "", "1"}}));
  EXPECT_EQ(sheets[1].name, "Notes & more");
  EXPECT_EQ(sheets[1].cells, (Rows{{"-0.5"}}));
}

TEST(XlsxReader, ReadsTheExportWriter) {
  const std::vector<WorkbookSheet> written = {
      {"值",
       {{textCell("组"), textCell("值")}, {textCell(" A "), numberCell(0.125, 2)}, {}, {emptyCell(CellLook::Note)}}}};
  const std::vector<Sheet> sheets = readXlsx(writeXlsx(written));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "值");
  // The third row written has no cells and the fourth only an empty one; neither holds a value, so
  // both disappear. The blanks around A are trimmed.
  EXPECT_EQ(sheets[0].cells, (Rows{{"组", "值"}, {"A", "0.125"}}));
}

TEST(XlsxReader, FollowsTheRulesForRowsCellsAndParts) {
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Target=\"/xl/worksheets/data.xml\"/>"
      "<Relationship Id=\"r3\" Target=\"worksheets/none.xml\"/></Relationships>";
  // Prefixed element names, another prefix for the relationship id, a sheet without a name
  // whose id is unknown (read from the default part), and a sheet whose part is missing.
  const std::string workbook =
      std::string("<x:workbook xmlns:x=\"") + kSpreadsheetNs +
      "\" xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
      "<x:sheet name=\"A&amp;B\" rel:id=\"r1\"/><x:sheet rel:id=\"unknown\"/><x:sheet name=\"gone\" rel:id=\"r3\"/>"
      "</x:sheets></x:workbook>";
  // Item 0 is alpha. Item 1 joins two runs to beta with a blank, which is trimmed once a cell uses
  // it, and leaves the phonetic run out.
  const std::string shared =
      "<sst><si><t>alpha</t></si><si><r><t>be</t></r><r><t xml:space=\"preserve\">ta </t></r>"
      "<rPh><t>reading aid</t></rPh></si></sst>";
  // The first row says r=2, so an empty row 1 precedes it. B2 sets column 1 and the cells after it
  // count on: index 0 gives alpha in C, the unknown index 9 leaves D empty, E and F are the
  // booleans, and the formula without a value adds nothing. The next row has no number and becomes
  // row 3.
  const std::string data = sheetXml(
      "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>9</v></c>"
      "<c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c><f>SUM(A1)</f></c></row>"
      "<row><c><v> 12.50 </v></c><c t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c t=\"str\"><v>&#x41;&amp;</v></c><c t=\"e\"><v>#DIV/0!</v></c></row>");
  // OJ is 15 * 26 + 10 = 400, the last column kept; ZZ is 26 * 26 + 26 = 702 and only counted. Row
  // 20000 is the last one kept, rows 20001 and 25000 are only counted, and row 30000 has no value.
  const std::string limits = sheetXml(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"OJ1\"><v>x</v></c><c r=\"ZZ1\"><v>y</v></c></row>"
      "<row r=\"20000\"><c r=\"A20000\"><v>last</v></c></row>"
      "<row r=\"20001\"><c r=\"A20001\"><v>cut</v></c></row>"
      "<row r=\"25000\"><c r=\"B25000\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"30000\"><c r=\"A30000\" s=\"1\"/></row>");
  // data.xml is reached through relationship r1, sheet2.xml by position, because the second
  // sheet's id is not among the relationships.
  const std::vector<Sheet> sheets = readXlsx(package({{"xl/workbook.xml", workbook},
                                                      {"xl/_rels/workbook.xml.rels", rels},
                                                      {"xl/sharedStrings.xml", shared},
                                                      {"xl/worksheets/data.xml", data},
                                                      {"xl/worksheets/sheet2.xml", limits}}));
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "A&B");
  EXPECT_EQ(sheets[0].cells,
            (Rows{{}, {"", "beta", "alpha", "", "TRUE", "FALSE"}, {"12.50", "inline", "A&", "#DIV/0!"}}));
  EXPECT_FALSE(sheets[0].truncated);

  EXPECT_EQ(sheets[1].name, "Sheet2");
  ASSERT_EQ(sheets[1].cells.size(), 20000u);
  ASSERT_EQ(sheets[1].cells[0].size(), 400u);  // OJ is the 400th column
  EXPECT_EQ(sheets[1].cells[0][399], "x");
  EXPECT_EQ(sheets[1].cells.back(), (std::vector<std::string>{"last"}));
  ASSERT_TRUE(sheets[1].truncated);
  EXPECT_EQ(sheets[1].truncated->rowsRead, 20000u);
  EXPECT_EQ(sheets[1].truncated->totalRows, 25000u);  // the styled empty row 30000 is not counted
  EXPECT_EQ(sheets[1].truncated->colsRead, 400u);
  EXPECT_EQ(sheets[1].truncated->maxColumns, 702u);  // ZZ
}

TEST(XlsxReader, FailsWithTheUsersMessages) {
  // No relationships part goes with it in these cases, so rId1 leads nowhere and the reader falls
  // back to sheet1.xml.
  const std::string oneSheet = workbookXml("<sheet name=\"a\" r:id=\"rId1\"/>");
  const std::string doctype =
      "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  // The packages with entities list a sheet and include its part, so they would be read if their
  // markup were not refused.
  const Case cases[] = {
      {"not a ZIP", bytesOf("PK\x03\x04 this is not an archive"), kNotXlsx},
      {"no workbook", package({{"xl/worksheets/sheet1.xml", sheetXml("")}}), kNoWorkbook},
      {"no sheet listed", package({{"xl/workbook.xml", workbookXml("")}}), kNoSheets},
      {"sheet part missing", package({{"xl/workbook.xml", oneSheet}}), kNoSheets},
      {"part outside worksheets/",
       package({{"xl/workbook.xml", oneSheet}, {"xl/worksheets/sub/sheet1.xml", sheetXml("")}}), kNoSheets},
      {"malformed sheet", package({{"xl/workbook.xml", oneSheet}, {"xl/worksheets/sheet1.xml", "<worksheet><row>"}}),
       kNotXlsx},
      {"entities in the workbook",
       package({{"xl/workbook.xml", doctype + "<workbook><sheets><sheet name=\"&b;\"/></sheets></workbook>"},
                {"xl/worksheets/sheet1.xml", sheetXml("")}}),
       kNotXlsx},
      {"DOCTYPE in a sheet",
       package({{"xl/workbook.xml", oneSheet},
                {"xl/worksheets/sheet1.xml", doctype + sheetXml("<row><c><v>&b;</v></c></row>")}}),
       kNotXlsx},
      {"undeclared entity",
       package({{"xl/workbook.xml", oneSheet}, {"xl/worksheets/sheet1.xml", sheetXml("<row><c><v>&x;</v></c></row>")}}),
       kNotXlsx},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.bytes), c.message) << c.what;
}

// Raw deflate of `size` bytes of '0' characters, produced a megabyte at a time.
Bytes deflateZeros(std::uint64_t size, std::uint32_t* crc) {
  z_stream z{};
  // Negative window bits give a raw deflate stream without zlib header and trailer, which is the
  // form a ZIP entry holds.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const Bytes chunk(1 << 20, '0');
  Bytes out;
  Bytes buffer(1 << 16);
  *crc = 0;
  for (std::uint64_t fed = 0;;) {
    const std::uint64_t piece = std::min<std::uint64_t>(chunk.size(), size - fed);
    *crc = static_cast<std::uint32_t>(crc32_z(*crc, chunk.data(), piece));
    z.next_in = const_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(piece);
    fed += piece;
    // Z_FINISH has to come with the last piece, or the stream would not be ended and the loop
    // would not stop.
    const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // A completely filled buffer means more output may be waiting, so deflate is called again
    // until some space is left over.
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&z, flush);
      out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

// A ZIP archive whose directory says whatever the test needs, next to honest small parts.
struct RawEntry {
  std::string name;
  Bytes data;  // as stored in the archive
  std::uint16_t method;
  std::uint32_t crc;
  // Independent of data, so an entry can claim another size than it inflates to.
  std::uint32_t declaredSize;
};

Bytes rawZip(const std::vector<RawEntry>& entries) {
  Bytes out;
  // Lowest byte first: 0x04034b50 in four bytes comes out as 50 4b 03 04.
  auto le = [&out](std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::vector<std::uint32_t> offsets;
  for (const RawEntry& e : entries) {
    // Noted before the header is written, because the directory refers to the start of each local
    // header.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    le(0x04034b50, 4), le(20, 2), le(0, 2), le(e.method, 2), le(0, 4), le(e.crc, 4);
    // The compressed size is the true one; declaredSize is written as given, here and again in the
    // directory, so both agree.
    le(e.data.size(), 4), le(e.declaredSize, 4), le(e.name.size(), 2), le(0, 2);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  const std::size_t directory = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    le(0x02014b50, 4), le(20, 2), le(20, 2), le(0, 2), le(e.method, 2), le(0, 4), le(e.crc, 4);
    le(e.data.size(), 4), le(e.declaredSize, 4), le(e.name.size(), 2), le(0, 2), le(0, 2), le(0, 2), le(0, 2);
    le(0, 4), le(offsets[i], 4);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  const std::size_t size = out.size() - directory;
  // The end record gives the number of entries twice, then the size and start of the directory, so
  // it can only be written last.
  le(0x06054b50, 4), le(0, 2), le(0, 2), le(entries.size(), 2), le(entries.size(), 2), le(size, 4), le(directory, 4);
  le(0, 2);
  return out;
}

RawEntry storedPart(std::string name, const std::string& text) {
  Bytes data = bytesOf(text);
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
  const auto size = static_cast<std::uint32_t>(data.size());
  return {std::move(name), std::move(data), 0, crc, size};
}

TEST(XlsxReader, RefusesZipBombsWithoutAllocatingTheirSize) {
  // 64 MB of inflated text in about 64 kB: over the part limit, so never inflated, and the
  // same stream claiming 1,000 bytes: inflation stops a byte past the claim.
  std::uint32_t crc = 0;
  const Bytes bomb = deflateZeros(64ull << 20, &crc);
  ASSERT_LT(bomb.size(), 100000u);
  const RawEntry workbook = storedPart("xl/workbook.xml", workbookXml("<sheet name=\"a\" r:id=\"rId1\"/>"));
  // 64 << 20 is 67108864, above the default part limit of 62914560, so the reader's filter leaves
  // the part out and the sheet counts as missing.
  const Bytes honest = rawZip({workbook, {"xl/worksheets/sheet1.xml", bomb, 8, crc, 64u << 20}});
  // A claim of 1000 passes the filter, so this part is inflated and fails there as a damaged file.
  const Bytes lying = rawZip({workbook, {"xl/worksheets/sheet1.xml", bomb, 8, crc, 1000}});
  // A 4 GB claim in 2 bytes of garbage: never touched at all.
  const Bytes claim = rawZip({workbook, {"xl/worksheets/sheet1.xml", {0x03, 0x00}, 8, 0, 0xFFFFFFF0u}});

  // Tracking starts after the archives are built, since deflateZeros alone allocates a chunk of 1
  // MB.
  gLargest = 0;
  gTracking = true;
  const std::string honestFailure = failureOf(honest);
  const std::string lyingFailure = failureOf(lying);
  const std::string claimFailure = failureOf(claim);
  gTracking = false;
  EXPECT_EQ(honestFailure, kNoSheets);
  EXPECT_EQ(lyingFailure, kNotXlsx);
  EXPECT_EQ(claimFailure, kNoSheets);
  EXPECT_LT(gLargest.load(), 1u << 20);
}

TEST(XlsxReader, KeepsEachWorkbookWithinItsBudget) {
  const RawEntry workbook = storedPart(
      "xl/workbook.xml", workbookXml("<sheet name=\"a\"/><sheet name=\"b\"/><sheet name=\"c\"/><sheet name=\"d\"/>"));
  // Four parts that claim 40 MB each: together over 128 MB, refused before any is inflated.
  std::vector<RawEntry> claims = {workbook};
  // 40 MB is under the part limit, so all four pass the filter. Charges of 40, 80 and 120 MB still
  // fit; the fourth part would make it 160.
  for (int i = 1; i <= 4; ++i)
    claims.push_back({"xl/worksheets/sheet" + std::to_string(i) + ".xml", {0x03, 0x00}, 8, 0, 40u << 20});
  const std::string tooLarge = "这个 .xlsx 文件展开后超过 128 MB，这个工具不处理这么大的工作簿";
  gLargest = 0;
  gTracking = true;
  EXPECT_EQ(failureOf(rawZip(claims), XlsxLimits{62914560, 128u << 20}), tooLarge);
  gTracking = false;
  EXPECT_LT(gLargest.load(), 1u << 20);

  // One 100 kB shared string placed in 12 cells: 1.2 MB kept from a part of a few hundred bytes.
  std::string cells;
  for (int i = 0; i < 12; ++i) cells += "<c t=\"s\"><v>0</v></c>";
  const Bytes expanding =
      package({{"xl/workbook.xml", workbookXml("<sheet name=\"a\"/>")},
               {"xl/sharedStrings.xml", "<sst><si><t>" + std::string(100000, 'x') + "</t></si></sst>"},
               {"xl/worksheets/sheet1.xml", sheetXml("<row>" + cells + "</row>")}});
  // The string table takes about 100 kB and each cell as much again, so the tenth cell passes the
  // 1048576 bytes allowed.
  EXPECT_EQ(failureOf(expanding, XlsxLimits{62914560, 1u << 20}),
            "这个 .xlsx 文件展开后超过 1 MB，这个工具不处理这么大的工作簿");
  EXPECT_EQ(readXlsx(expanding, XlsxLimits{62914560, 2u << 20})[0].cells[0].size(), 12u);
}

TEST(XlsxReader, ReadsManySheetsInBatches) {
  // Parts are inflated a batch at a time under the part limit; every sheet still comes back
  // in workbook order, also the last one, which shares the first one's part.
  std::string sheets;
  std::vector<std::pair<std::string, std::string>> parts;
  // Each sheet gets its own letter, from b to f, so a mixed-up part would show.
  for (int i = 1; i <= 5; ++i) {
    sheets += "<sheet name=\"s" + std::to_string(i) + "\"/>";
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i) + ".xml",
                       sheetXml("<row><c><v>" + std::string(300, static_cast<char>('a' + i)) + "</v></c></row>"));
  }
  sheets += "<sheet name=\"again\" r:id=\"first\"/>";
  parts.emplace_back("xl/workbook.xml", workbookXml(sheets));
  parts.emplace_back("xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"first\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  // Each worksheet part is about 440 bytes, so with a limit of 700 no two fit in a batch and five
  // rounds are needed. The workbook and relationships parts must stay within 700 bytes too, or
  // they would be left out.
  const std::vector<Sheet> read = readXlsx(package(parts), XlsxLimits{700, 1u << 20});
  ASSERT_EQ(read.size(), 6u);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(read[i - 1].name, "s" + std::to_string(i));
    EXPECT_EQ(read[i - 1].cells, (Rows{{std::string(300, static_cast<char>('a' + i))}}));
  }
  EXPECT_EQ(read[5].name, "again");
  EXPECT_EQ(read[5].cells, read[0].cells);
}

}  // namespace
}  // namespace tsy::measured
