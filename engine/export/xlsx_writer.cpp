/*
 * Builds an Excel workbook as a set of XML parts and zips them. writeXlsx settles the sheet names,
 * writes the parts that describe the package, then one part per sheet, and passes views of them
 * all to the zip writer. The parts refer to one another only by number: sheet numbers tie
 * workbook, relationships, content types and file names together, and the style number of a cell
 * is its position in the format list of stylesXml. A change to one side of such a pair needs the
 * same change on the other.
 */
#include "engine/export/xlsx_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "engine/export/zip_writer.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy {

namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::size_t kMaxSheetName = 31;
constexpr std::size_t kMaxCellText = 32767;  // Excel refuses longer cell texts
constexpr std::size_t kMaxColumns = 16384;   // XFD
constexpr std::size_t kMaxRows = 1048576;
// Must equal the number of CellLook values, since stylesXml writes six formats for each look and
// formatIndex counts on them.
constexpr int kLookCount = 8;

// Code points that XML 1.0 cannot carry or that Excel refuses: C0 controls other than tab,
// line feed and carriage return, surrogates, U+FFFE and U+FFFF.
bool dropped(char32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
         cp == 0xFFFF;
}

// The text reduced to what a cell may hold (malformed bytes become U+FFFD).
std::string cleanCellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = decodeUtf8(text, pos);
    if (!dropped(cp)) appendUtf8(out, cp);
  }
  // The limit is measured in UTF-16 units, so a character outside the basic plane counts as two.
  return utf16Length(out) > kMaxCellText ? utf16Cut(out, kMaxCellText) : out;
}

// Escapes for element text and attribute values alike; CR, LF and tab as references so
// that XML's line-end and attribute normalisation keep them.
void appendEscaped(std::string& out, std::string_view clean) {
  for (char c : clean) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // An XML parser turns a literal CR into a line feed, so it is written as a reference; tab
      // and line feed survive in element text as they are.
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

// XML parsers turn a literal tab or line feed in an attribute into a space, so these two become
// references here and the rest goes to appendEscaped. Working byte by byte is sound because no
// byte of a multi-byte UTF-8 character equals an ASCII one.
void appendAttributeEscaped(std::string& out, std::string_view clean) {
  for (char c : clean) {
    switch (c) {
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default: appendEscaped(out, std::string_view(&c, 1));
    }
  }
}

// Counts in base 26 without a zero digit, hence the n - 1 in each step. Index 0 gives A, 25 gives
// Z, and 26 gives AA: n is 27, which yields A and leaves 1, which yields A again. The last
// permitted index, 16383, gives XFD.
std::string columnLetters(std::size_t index) {
  std::string letters;
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// An empty string counts as empty just like no value; sheetXml relies on this before it reads the
// variant.
bool isEmpty(const WorkbookCell& cell) {
  if (std::holds_alternative<std::monostate>(cell.v)) return true;
  const auto* text = std::get_if<std::string>(&cell.v);
  return text != nullptr && text->empty();
}

// Gives the position in the cellXfs list of stylesXml: six formats per look, the first for general
// display and the next five for 0 to 4 decimals. A Manual number with 2 digits gets 2 * 6 + 3 =
// 15. More than 4 digits are shown as 4, and texts, non-finite numbers and numbers without digits
// use the first format.
int formatIndex(const WorkbookCell& cell) {
  const int look = static_cast<int>(cell.look);
  const bool number = std::holds_alternative<double>(cell.v) && std::isfinite(std::get<double>(cell.v));
  const int k = number && cell.digits ? std::min(4, std::max(0, *cell.digits)) + 1 : 0;
  return look * 6 + k;
}

// The text a cell shows, for its column's width.
std::string displayText(const WorkbookCell& cell) {
  if (const auto* x = std::get_if<double>(&cell.v)) {
    return cell.digits && std::isfinite(*x) ? fixedText(*x, *cell.digits) : numberText(*x);
  }
  if (const auto* text = std::get_if<std::string>(&cell.v)) return cleanCellText(*text);
  return {};
}

// Estimates a column width from the characters: those above U+2E7F, such as Chinese ones, count
// 2.1 and others 1.1, plus 2 for padding. Two Chinese characters give 6.2; from 42 narrow
// characters on the cap of 48 holds.
double textWidth(std::string_view text) {
  int wide = 0;
  int narrow = 0;
  std::size_t pos = 0;
  while (pos < text.size()) (decodeUtf8(text, pos) > 0x2E7F ? wide : narrow) += 1;
  return std::min(48.0, 2.1 * wide + 1.1 * narrow + 2);
}

// Case folding for the scripts that have case, enough to match Excel's case-blind names.
std::string foldCase(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = decodeUtf8(text, pos);
    // In these ranges the small letter lies 0x20 above the capital; U+00D7 is left out because it
    // is the multiplication sign, not a letter.
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3A9) ||
        (cp >= 0x410 && cp <= 0x42F) || (cp >= 0xFF21 && cp <= 0xFF3A)) {
      cp += 0x20;
    } else if (cp >= 0x400 && cp <= 0x40F) {
      // The Cyrillic capitals from U+0400 to U+040F have their small letters 0x50 higher, so
      // U+0401 becomes U+0451.
      cp += 0x50;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string_view stripApostrophes(std::string_view name) {
  // Excel refuses a sheet name that begins or ends with an apostrophe.
  while (true) {
    // Trimming is repeated in each round, because removing an apostrophe can bare a space and the
    // other way round. The result is a view into the argument, which must outlive it.
    name = trimText(name);
    if (name.starts_with('\'')) {
      name.remove_prefix(1);
    } else if (name.ends_with('\'')) {
      name.remove_suffix(1);
    } else {
      return name;
    }
  }
}

// Forbidden characters become spaces rather than vanish, so the words around them stay apart:
// "a/b" becomes "a b". Surrogates, U+FFFE and U+FFFF are skipped altogether. The position counts
// from 0 and only serves the fallback, so a nameless third sheet becomes "Sheet3".
std::string validSheetName(std::string_view raw, std::size_t position) {
  std::string name;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const char32_t cp = decodeUtf8(raw, pos);
    if (cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    const bool forbidden = cp < 0x20 || cp == 0x7F || cp == '[' || cp == ']' || cp == ':' || cp == '*' || cp == '?' ||
                           cp == '/' || cp == '\\';
    appendUtf8(name, forbidden ? U' ' : cp);
  }
  // Cutting comes after stripping and may leave an apostrophe from inside the name at its end, so
  // the end is checked again.
  std::string cut = utf16Cut(stripApostrophes(name), kMaxSheetName);
  while (cut.ends_with('\'')) cut.pop_back();
  if (trimText(cut).empty()) return "Sheet" + std::to_string(position + 1);
  return cut;
}

// Sheet i + 1 refers to relationship "rId" plus the same number, which workbookRelsXml must
// define. The names must already be valid and unique.
std::string workbookXml(const std::vector<std::string>& names) {
  std::string xml(kXmlHead);
  xml += "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\"><sheets>";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    xml += "<sheet name=\"";
    appendAttributeEscaped(xml, names[i]);
    xml += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  xml += "</sheets></workbook>";
  return xml;
}

// Declares the type of each part in the package; the sheet paths must match the part names given
// in writeXlsx.
std::string contentTypesXml(std::size_t sheets) {
  std::string xml(kXmlHead);
  xml +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  for (std::size_t i = 1; i <= sheets; ++i) {
    xml += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
           ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  xml += "</Types>";
  return xml;
}

std::string rootRelsXml() {
  return std::string(kXmlHead) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>";
}

std::string workbookRelsXml(std::size_t sheets) {
  std::string xml(kXmlHead);
  xml += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    xml += "<Relationship Id=\"rId" + n +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
           "Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  // The styles take the first id after the sheets, so three sheets use rId1 to rId3 and the styles
  // rId4.
  xml += "<Relationship Id=\"rId" + std::to_string(sheets + 1) +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>";
  return xml;
}

// Writes the fonts, fills, borders and number formats, then the cell formats that combine them.
// The ids used below are positions in these lists, so a new entry belongs at the end of its list,
// and the literal count attributes must be kept in step.
std::string stylesXml() {
  std::string xml(kXmlHead);
  xml += "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
  xml +=
      "<numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"0\"/><numFmt numFmtId=\"165\" formatCode=\"0.0\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"0.00\"/><numFmt numFmtId=\"167\" formatCode=\"0.000\"/>"
      "<numFmt numFmtId=\"168\" formatCode=\"0.0000\"/></numFmts>";
  const auto font = [](std::string_view face, std::string_view size, std::string_view colour) {
    std::string f = "<font>" + std::string(face) + "<sz val=\"" + std::string(size) + "\"/>";
    if (!colour.empty()) f += "<color rgb=\"" + std::string(colour) + "\"/>";
    return f + "<name val=\"Arial Unicode MS\"/><family val=\"2\"/><charset val=\"134\"/></font>";
  };
  xml += "<fonts count=\"5\">" + font("", "11", "") + font("<b/>", "11", "") + font("<i/>", "10", "FF666666") +
         font("<strike/>", "11", "FF777777") + font("<i/>", "11", "") + "</fonts>";
  // Spreadsheet programs reserve the first two fills for none and gray125, so the colours start at
  // fill 2.
  xml += "<fills count=\"6\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill>";
  for (std::string_view rgb : {"FFE8EAED", "FFFFC78A", "FFDDDDDD", "FFFFF2A8"}) {
    xml += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + std::string(rgb) +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  }
  xml += "</fills>";
  xml += "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border><border>";
  for (std::string_view side : {"left", "right", "top", "bottom"}) {
    xml += "<" + std::string(side) + " style=\"medium\"><color rgb=\"FF1F5FBF\"/></" + std::string(side) + ">";
  }
  xml += "<diagonal/></border></borders>";
  xml += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  xml += "<cellXfs count=\"" + std::to_string(kLookCount * 6) + "\">";
  // The order of these two loops is the order formatIndex assumes: look outside, decimals inside.
  for (int look = 0; look < kLookCount; ++look) {
    const auto l = static_cast<CellLook>(look);
    const int fontId = l == CellLook::Header ? 1 : l == CellLook::Note ? 2 : l == CellLook::Excluded ? 3
                       : l == CellLook::Imputed ? 4 : 0;
    // Both takes the fill of Manual and, below, the border of Locked, so the two marks stay
    // visible together.
    const int fillId = l == CellLook::Header ? 2 : (l == CellLook::Manual || l == CellLook::Both) ? 3
                       : l == CellLook::Excluded ? 4 : l == CellLook::Imputed ? 5 : 0;
    const int borderId = l == CellLook::Locked || l == CellLook::Both ? 1 : 0;
    for (int n = 0; n <= 5; ++n) {
      // n = 0 is the general format; n = 1 to 5 map to ids 164 to 168, so n = 3 shows two
      // decimals.
      xml += "<xf numFmtId=\"" + std::to_string(n == 0 ? 0 : 163 + n) + "\" fontId=\"" + std::to_string(fontId) +
             "\" fillId=\"" + std::to_string(fillId) + "\" borderId=\"" + std::to_string(borderId) +
             "\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\"/>";
    }
  }
  xml += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
  xml += "</styleSheet>";
  return xml;
}

// Collects rows and column widths in one pass, because the cols element has to precede sheetData
// although the widths are known only after all cells were seen. Rows and cells beyond Excel's
// limits are left out.
std::string sheetXml(const WorkbookSheet& sheet) {
  const std::size_t rowCount = std::min(sheet.rows.size(), kMaxRows);
  std::vector<double> widths;  // 0: no width entry (only notes so far)
  std::string data;
  data.reserve(64 * rowCount + 64);
  for (std::size_t r = 0; r < rowCount; ++r) {
    const auto& row = sheet.rows[r];
    const std::string rowNumber = std::to_string(r + 1);
    std::string cells;
    for (std::size_t c = 0; c < std::min(row.size(), kMaxColumns); ++c) {
      const WorkbookCell& cell = row[c];
      // Notes do not widen their column, since they are often long; a column with nothing but
      // notes gets no width entry. Any other cell, even an empty one, asks for at least 8.
      if (cell.look != CellLook::Note) {
        if (widths.size() <= c) widths.resize(c + 1, 0);
        widths[c] = std::max({widths[c], 8.0, textWidth(displayText(cell))});
      }
      // A plain empty cell needs no element, but an empty one with another look is written so that
      // its fill or border shows.
      if (isEmpty(cell) && cell.look == CellLook::Plain) continue;
      cells += "<c r=\"" + columnLetters(c) + rowNumber + "\" s=\"" + std::to_string(formatIndex(cell)) + "\"";
      if (isEmpty(cell)) {
        cells += "/>";
      } else if (const auto* x = std::get_if<double>(&cell.v); x != nullptr && std::isfinite(*x)) {
        cells += "><v>";
        // The full value is stored, and the decimals act only through the cell's style.
        appendNumberText(cells, *x);
        cells += "</v></c>";
      } else {
        // Non-finite numbers have no numeric cell form, so they are written as text. Anything else
        // here holds a string, because isEmpty has already caught the cells without a value.
        const std::string text = x != nullptr ? numberText(*x) : cleanCellText(std::get<std::string>(cell.v));
        // Without xml:space="preserve" Excel may drop blanks at the edges of a text. The empty
        // check is needed because cleaning can remove every character of a text that was not
        // empty.
        const bool edgeSpace = !text.empty() && (std::string_view(" \t\n\r").find(text.front()) != std::string_view::npos ||
                                                 std::string_view(" \t\n\r").find(text.back()) != std::string_view::npos);
        cells += edgeSpace ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
        appendEscaped(cells, text);
        cells += "</t></is></c>";
      }
    }
    if (cells.empty()) {
      data += "<row r=\"" + rowNumber + "\"/>";
    } else {
      data += "<row r=\"" + rowNumber + "\">" + cells + "</row>";
    }
  }
  std::string xml(kXmlHead);
  xml += "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\">";
  std::string cols;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (widths[c] <= 0) continue;
    const std::string n = std::to_string(c + 1);
    cols += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + fixedText(widths[c], 1) + "\" customWidth=\"1\"/>";
  }
  if (!cols.empty()) xml += "<cols>" + cols + "</cols>";
  xml += data.empty() ? "<sheetData/>" : "<sheetData>" + data + "</sheetData>";
  xml += "</worksheet>";
  return xml;
}

}  // namespace

WorkbookCell textCell(std::string text, CellLook look) { return {std::move(text), std::nullopt, look}; }

WorkbookCell numberCell(double value, std::optional<int> digits, CellLook look) { return {value, digits, look}; }

WorkbookCell emptyCell(CellLook look) { return {std::monostate{}, std::nullopt, look}; }

// Marks match exactly, including case; an unknown mark gives nothing, so the caller chooses the
// look.
std::optional<CellLook> cellLookOfMark(std::string_view mark) {
  if (mark == "manual") return CellLook::Manual;
  if (mark == "locked") return CellLook::Locked;
  if (mark == "both") return CellLook::Both;
  if (mark == "excluded") return CellLook::Excluded;
  if (mark == "imputed") return CellLook::Imputed;
  return std::nullopt;
}

std::vector<std::string> workbookSheetNames(std::span<const WorkbookSheet> sheets) {
  // The set holds folded names, so a sheet called "History" collides at once and becomes "History
  // 2".
  std::set<std::string> used = {"history"};  // Excel reserves "History"
  std::vector<std::string> names;
  names.reserve(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string name = validSheetName(sheets[i].name, i);
    for (int counter = 2; used.contains(foldCase(name)); ++counter) {
      const std::string suffix = " " + std::to_string(counter);
      // Room for the suffix is made by cutting the name, so the result stays within 31 units: " 2"
      // follows at most 28 units, and " 100" at most 27.
      const std::size_t keep = std::min<std::size_t>(28, kMaxSheetName - suffix.size());
      name = utf16Cut(name, keep) + suffix;
    }
    used.insert(foldCase(name));
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::uint8_t> writeXlsx(std::span<const WorkbookSheet> sheets) {
  return writeXlsx(sheets, std::chrono::system_clock::now());
}

std::vector<std::uint8_t> writeXlsx(std::span<const WorkbookSheet> sheets, std::chrono::system_clock::time_point at) {
  // Static because the span set below points at it for the rest of the call.
  static const WorkbookSheet kEmpty{"Sheet1", {}};
  if (sheets.empty()) sheets = std::span<const WorkbookSheet>(&kEmpty, 1);
  const std::vector<std::string> names = workbookSheetNames(sheets);
  std::vector<std::pair<std::string, std::string>> parts;
  parts.reserve(5 + sheets.size());
  parts.emplace_back("[Content_Types].xml", contentTypesXml(sheets.size()));
  parts.emplace_back("_rels/.rels", rootRelsXml());
  parts.emplace_back("xl/workbook.xml", workbookXml(names));
  parts.emplace_back("xl/_rels/workbook.xml.rels", workbookRelsXml(sheets.size()));
  parts.emplace_back("xl/styles.xml", stylesXml());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheetXml(sheets[i]));
  }
  // The entries hold views into the strings of parts, so they are built only after the last part
  // is added, and parts must live until writeZip returns.
  std::vector<ZipEntry> entries;
  entries.reserve(parts.size());
  for (const auto& [name, xml] : parts) {
    entries.push_back({name, std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size())});
  }
  return writeZip(entries, kZipLevel, at);
}

}  // namespace tsy
