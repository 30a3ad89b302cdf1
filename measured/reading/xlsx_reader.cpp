/*
 * Turns the bytes of an .xlsx package into sheets of trimmed text in two stages. A first pass over
 * the ZIP inflates the workbook, its relationships and the shared strings, and notes the declared
 * sizes of the worksheet parts. Sheets are then matched to parts, which are charged for and
 * inflated in batches, while a streaming handler builds rows from the XML events. The workbook,
 * shared-string and worksheet handlers draw on one common Budget. Shared strings have to be
 * complete before a worksheet is parsed, because cells refer to them by index.
 */
#include "measured/reading/xlsx_reader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/failure.h"
#include "engine/export/zip_reader.h"
#include "engine/text/utf16.h"
#include "measured/reading/xml_stream.h"

namespace tsy::measured {

namespace {

const std::string kNotXlsx = "这不是有效的 .xlsx 文件";
const std::string kNoWorkbook = "这个 .xlsx 文件里没有工作簿";
const std::string kNoSheets = "这个 .xlsx 文件里没有读到工作表";

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";
constexpr std::string_view kRelationshipsPart = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kWorksheetFolder = "xl/worksheets/";
// Row and column numbers beyond these are all "far too many"; they only get counted.
constexpr std::size_t kNumberCap = 1000000000;

using Parts = std::map<std::string, std::vector<std::uint8_t>>;

bool isWorksheetPart(std::string_view name) {
  if (!name.starts_with(kWorksheetFolder) || !name.ends_with(".xml")) return false;
  // Only files directly in the folder count: xl/worksheets/sheet1.xml passes, while
  // xl/worksheets/sub/sheet1.xml has another slash and does not.
  return name.find('/', kWorksheetFolder.size()) == std::string_view::npos;
}

// The workbook's memory account: what was inflated and, apart from it, what is kept.
class Budget {
 public:
  explicit Budget(std::uint64_t limit) : limit_(limit) {}
  void inflate(std::uint64_t bytes) { charge(inflated_, bytes); }
  void keep(std::uint64_t bytes) { charge(kept_, bytes); }
  // Estimates a string's footprint: the object itself, plus text and terminator on the heap once
  // it is longer than 15 characters. A text of 100,000 costs 100,001 bytes on top of
  // sizeof(std::string).
  void keepText(const std::string& text) { keep(sizeof(std::string) + (text.size() > 15 ? text.size() + 1 : 0)); }

 private:
  void charge(std::uint64_t& used, std::uint64_t bytes) const {
    // used stays at or below limit_, so the subtraction cannot wrap, whereas used + bytes could
    // for a huge claimed size.
    if (bytes > limit_ - used) {
      throw Failure("这个 .xlsx 文件展开后超过 " + std::to_string(limit_ >> 20) + " MB，这个工具不处理这么大的工作簿");
    }
    used += bytes;
  }
  std::uint64_t limit_;
  std::uint64_t inflated_ = 0;
  std::uint64_t kept_ = 0;
};

Parts readParts(std::span<const std::uint8_t> bytes, const ZipFilter& filter, const XlsxLimits& limits) {
  try {
    return readZip(bytes, filter, ZipLimits{limits.workbookBytes, ZipLimits{}.maxEntries});
  } catch (const Failure&) {
    // Whatever the ZIP reader objects to reaches the caller as the one message about an invalid
    // file.
    throw Failure(kNotXlsx);
  }
}

// Decimal digits at the start of text, saturated at kNumberCap; nothing without digits.
std::optional<std::size_t> leadingNumber(std::string_view text) {
  std::size_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at each digit keeps long numbers from overflowing: 9999999999 becomes 1000000000,
    // and further digits leave it there.
    value = std::min(kNumberCap, value * 10 + static_cast<std::size_t>(text[i] - '0'));
  }
  if (i == 0) return std::nullopt;
  return value;
}

// Relationship ids to targets, with a leading "/xl/", "xl/" or "/" removed.
class RelationshipsReader : public XmlHandler {
 public:
  std::map<std::string, std::string, std::less<>> targets;

  void start(std::string_view name, const XmlAttributes& a) override {
    if (name != "Relationship") return;
    const auto id = a.plain("Id");
    const auto target = a.plain("Target");
    if (!id || !target) return;
    std::string_view t = *target;
    // The longest prefix is tried first and only one is removed: /xl/worksheets/data.xml becomes
    // worksheets/data.xml, and readXlsx puts xl/ in front again. Trying / first would leave xl/ in
    // place and double it.
    for (const std::string_view prefix : {"/xl/", "xl/", "/"}) {
      if (t.starts_with(prefix)) {
        t.remove_prefix(prefix.size());
        break;
      }
    }
    // With a repeated Id the first target stays, since emplace does not overwrite.
    targets.emplace(*id, t);
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

// The sheets listed by the workbook, in its order: name and relationship id.
class WorkbookReader : public XmlHandler {
 public:
  struct Entry {
    std::string name;
    // A nameless sheet is called after its 1-based place in the list, so the second one becomes
    // Sheet2.
    std::optional<std::string> relationship;
  };
  std::vector<Entry> sheets;

  explicit WorkbookReader(Budget& budget) : budget_(budget) {}

  void start(std::string_view name, const XmlAttributes& a) override {
    if (name != "sheet") return;
    Entry e;
    const auto sheetName = a.plain("name");
    e.name = sheetName ? std::string(*sheetName) : "Sheet" + std::to_string(sheets.size() + 1);
    if (const auto id = a.namespaced("id")) e.relationship = std::string(*id);
    budget_.keep(sizeof(Sheet) + e.name.size());
    sheets.push_back(std::move(e));
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}

 private:
  Budget& budget_;
};

// Texts of the t elements of a string item (si or a cell's is), rich-text runs joined.
// Phonetic runs (rPh) are reading aids, not part of the text.
class RunText {
 public:
  void start(std::string_view name) {
    // A depth rather than a flag, so that text stays excluded until the outermost rPh has closed.
    if (name == "rPh") ++phonetic_;
    if (name == "t" && phonetic_ == 0) inText_ = true;
  }
  void end(std::string_view name) {
    if (name == "rPh" && phonetic_ > 0) --phonetic_;
    if (name == "t") inText_ = false;
  }
  void text(std::string_view chars) {
    if (inText_) value_.append(chars);
  }
  std::string take() {
    // Clearing the state as well lets callers use take() to start a fresh item and ignore the
    // result.
    phonetic_ = 0;
    inText_ = false;
    return std::exchange(value_, {});
  }

 private:
  std::string value_;
  int phonetic_ = 0;
  bool inText_ = false;
};

// Collects the shared strings in file order; the position in the vector is the index that cells
// use. An empty si therefore still adds an empty string, as skipping it would shift the later
// indices.
class SharedStringsReader : public XmlHandler {
 public:
  std::vector<std::string> strings;

  explicit SharedStringsReader(Budget& budget) : budget_(budget) {}

  void start(std::string_view name, const XmlAttributes&) override {
    if (name == "si") {
      inItem_ = true;
      run_.take();
    } else if (inItem_) {
      run_.start(name);
    }
  }
  void end(std::string_view name) override {
    if (name == "si" && inItem_) {
      inItem_ = false;
      strings.push_back(run_.take());
      budget_.keepText(strings.back());
    } else if (inItem_) {
      run_.end(name);
    }
  }
  void text(std::string_view chars) override {
    if (inItem_) run_.text(chars);
  }

 private:
  Budget& budget_;
  RunText run_;
  bool inItem_ = false;
};

// One worksheet's cells: rows and columns past the limits are counted, not kept; only
// cells with a non-empty value are placed or counted.
class WorksheetReader : public XmlHandler {
 public:
  WorksheetReader(const std::vector<std::string>& shared, Budget& budget) : shared_(shared), budget_(budget) {}

  void start(std::string_view name, const XmlAttributes& a) override {
    if (name == "sheetData") {
      inData_ = true;
      return;
    }
    if (!inData_) return;
    if (name == "row") {
      const auto r = a.plain("r");
      const auto number = r ? leadingNumber(*r) : std::nullopt;
      // Turns the 1-based r into a 0-based row. Without a usable number the row follows the
      // previous one; for the first row kNone + 1 wraps round to 0.
      row_ = number && *number > 0 ? *number - 1 : row_ + 1;
      column_ = kNone;
    } else if (name == "c") {
      inCell_ = true;
      const auto r = a.plain("r");
      const auto letters = r ? columnFromLetters(*r) : std::nullopt;
      // Cells without a reference continue from the one before: after B2 comes column 2, that is
      // C. The reset at the row start makes the first such cell column 0.
      column_ = letters ? *letters : column_ + 1;
      const auto t = a.plain("t");
      type_ = t ? std::string(*t) : "n";
      // Leftovers of the previous cell must go, or a cell without a v would take over its value.
      value_.reset();
      run_.take();
      inline_ = false;
    } else if (inCell_ && name == "v") {
      inValue_ = true;
      value_.emplace();
    } else if (inCell_ && name == "is") {
      inline_ = true;
    } else if (inline_) {
      run_.start(name);
    }
  }

  void end(std::string_view name) override {
    if (name == "sheetData") {
      inData_ = false;
    } else if (!inData_) {
      return;
    } else if (name == "c" && inCell_) {
      inCell_ = false;
      place(cellText());
    } else if (name == "v") {
      inValue_ = false;
    } else if (name == "is") {
      inline_ = false;
    } else if (inline_) {
      run_.end(name);
    }
  }

  void text(std::string_view chars) override {
    if (inValue_) {
      value_->append(chars);
    } else if (inline_) {
      run_.text(chars);
    }
  }

  Sheet finish(std::string name) {
    Sheet sheet;
    sheet.name = std::move(name);
    while (!rows_.empty() && rows_.back().empty()) rows_.pop_back();
    sheet.cells = std::move(rows_);
    // Either limit is enough. With the last value in row 25000 and 20000 rows kept, rowsRead is
    // 20000 and totalRows 25000.
    if (highestRow_ > kMaxRows || highestColumn_ > kMaxColumns) {
      Truncation t;
      t.rowsRead = sheet.cells.size();
      t.totalRows = std::max(highestRow_, sheet.cells.size());
      for (const auto& row : sheet.cells) t.colsRead = std::max(t.colsRead, row.size());
      t.maxColumns = highestColumn_;
      sheet.truncated = t;
    }
    return sheet;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);  // before the first row or cell

  // 0-based column of the letters that start a reference such as "AB12".
  static std::optional<std::size_t> columnFromLetters(std::string_view ref) {
    std::size_t column = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
      // Base 26 with digits from 1 to 26: for AB, A gives 1, then 1 * 26 + 2 = 28, and the return
      // below makes that column 27.
      column = std::min(kNumberCap, column * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1));
    }
    if (i == 0) return std::nullopt;
    return column - 1;
  }

  std::string cellText() {
    if (type_ == "s") {
      const auto index = value_ ? leadingNumber(trimText(*value_)) : std::nullopt;
      // An index past the end of the table, or none at all, gives an empty text, which place()
      // then ignores.
      return index && *index < shared_.size() ? std::string(trimText(shared_[*index])) : std::string();
    }
    if (type_ == "inlineStr") return std::string(trimText(run_.take()));
    if (type_ == "b") return value_ && trimText(*value_) == "1" ? "TRUE" : "FALSE";
    // Numbers, dates and formula results are passed on as stored. The f element is not read, so a
    // formula without a v comes out empty.
    return value_ ? std::string(trimText(*value_)) : std::string();
  }

  void place(std::string value) {
    if (value.empty()) return;
    // Counted ahead of the cut-off, so a truncation can report how far the values reach. Columns
    // are counted only in rows that are kept.
    highestRow_ = std::max(highestRow_, row_ + 1);
    if (row_ >= kMaxRows) return;
    highestColumn_ = std::max(highestColumn_, column_ + 1);
    if (column_ >= kMaxColumns) return;
    if (rows_.size() <= row_) {
      // Charging comes before the resize, so a single cell far down the sheet cannot claim memory
      // the budget does not have.
      budget_.keep((row_ + 1 - rows_.size()) * sizeof(std::vector<std::string>));
      rows_.resize(row_ + 1);
    }
    std::vector<std::string>& cells = rows_[row_];
    if (cells.size() <= column_) {
      budget_.keep((column_ + 1 - cells.size()) * sizeof(std::string));
      cells.resize(column_ + 1);
    }
    budget_.keepText(value);
    cells[column_] = std::move(value);
  }

  const std::vector<std::string>& shared_;
  Budget& budget_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t row_ = kNone;
  std::size_t column_ = kNone;
  std::size_t highestRow_ = 0;     // 1-based number of the last row with a value
  std::size_t highestColumn_ = 0;  // 1-based number of the last column with a value, kept rows
  bool inData_ = false;
  bool inCell_ = false;
  bool inValue_ = false;
  bool inline_ = false;
  std::string type_;
  std::optional<std::string> value_;
  RunText run_;
};

const std::vector<std::uint8_t>* find(const Parts& parts, std::string_view name) {
  const auto it = parts.find(std::string(name));
  return it == parts.end() ? nullptr : &it->second;
}

}  // namespace

std::vector<Sheet> readXlsx(std::span<const std::uint8_t> bytes, const XlsxLimits& limits) {
  Budget budget(limits.workbookBytes);
  // First pass: the three parts that describe the workbook, and the sizes of the worksheets.
  std::map<std::string, std::uint64_t, std::less<>> worksheetSizes;
  Parts meta = readParts(
      bytes,
      [&](std::string_view name, std::uint64_t size) {
        // Oversized parts of every kind are turned away here. A worksheet that is too large gets
        // no recorded size and is later treated as missing.
        if (size > limits.partBytes) return false;
        if (isWorksheetPart(name)) {
          worksheetSizes.emplace(name, size);
          return false;
        }
        return name == kWorkbookPart || name == kSharedStringsPart || name == kRelationshipsPart;
      },
      limits);
  for (const auto& [name, content] : meta) budget.inflate(content.size());
  const auto* workbookXml = find(meta, kWorkbookPart);
  if (workbookXml == nullptr) throw Failure(kNoWorkbook);

  RelationshipsReader relationships;
  if (const auto* xml = find(meta, kRelationshipsPart)) parseXml(*xml, relationships, kNotXlsx);
  WorkbookReader workbook(budget);
  parseXml(*workbookXml, workbook, kNotXlsx);
  SharedStringsReader shared(budget);
  if (const auto* xml = find(meta, kSharedStringsPart)) parseXml(*xml, shared, kNotXlsx);
  // The parsed XML is released to leave room for the worksheets. Pointers into meta, such as
  // workbookXml, are invalid from here on.
  meta.clear();

  // Each sheet's part; a sheet whose part is not there is skipped.
  std::vector<std::string> partOf(workbook.sheets.size());
  std::vector<std::string> needed;  // distinct parts in first-use order
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const auto& entry = workbook.sheets[i];
    const auto target =
        entry.relationship ? relationships.targets.find(*entry.relationship) : relationships.targets.end();
    // Without a known relationship the part follows from the sheet's place in the workbook: the
    // second sheet falls back to xl/worksheets/sheet2.xml.
    partOf[i] = target != relationships.targets.end() ? "xl/" + target->second
                                                      : "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    const auto size = worksheetSizes.find(partOf[i]);
    if (size == worksheetSizes.end()) {
      // An empty name is in no batch, which is how the sheet gets skipped below.
      partOf[i].clear();
    } else if (std::find(needed.begin(), needed.end(), partOf[i]) == needed.end()) {
      needed.push_back(partOf[i]);
      // Each distinct part is charged once, by its declared size and before any worksheet is
      // inflated, so a workbook that is too large fails early.
      budget.inflate(size->second);
    }
  }

  // Worksheet parts are inflated a batch of at most one part's limit at a time, so a
  // workbook of many sheets never holds all of their XML at once.
  std::vector<std::optional<Sheet>> read(workbook.sheets.size());
  for (std::size_t first = 0; first < needed.size();) {
    std::set<std::string, std::less<>> batch;
    std::uint64_t batchBytes = 0;
    for (; first < needed.size(); ++first) {
      const std::uint64_t size = worksheetSizes.find(needed[first])->second;
      // The first part always enters, so each round makes progress. Recorded sizes are within
      // partBytes, so the subtraction cannot wrap. With a limit of 700, two parts of 437 bytes go
      // into separate batches.
      if (!batch.empty() && size > limits.partBytes - batchBytes) break;
      batch.insert(needed[first]);
      batchBytes += size;
    }
    const Parts parts = readParts(
        bytes, [&](std::string_view name, std::uint64_t) { return batch.count(name) > 0; }, limits);
    for (std::size_t i = 0; i < partOf.size(); ++i) {
      // Several sheets may share a part: it is inflated once but parsed for each of them, and the
      // kept cells are charged each time.
      const auto* xml = batch.count(partOf[i]) ? find(parts, partOf[i]) : nullptr;
      if (xml == nullptr) continue;
      WorksheetReader sheet(shared.strings, budget);
      parseXml(*xml, sheet, kNotXlsx);
      read[i] = sheet.finish(workbook.sheets[i].name);
    }
  }

  std::vector<Sheet> sheets;
  for (auto& sheet : read) {
    // read is indexed like the workbook's list, so the sheets come out in that order whatever the
    // batches were.
    if (sheet) sheets.push_back(std::move(*sheet));
  }
  if (sheets.empty()) throw Failure(kNoSheets);
  return sheets;
}

}  // namespace tsy::measured
