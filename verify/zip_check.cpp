// Branch 4: ZIP archives. Only the named parts are taken out, each under its size cap: the
// project record, the RDML candidates and the workbook's sheet list, shared strings and sheets.
#include <algorithm>
#include <map>

#include "engine/base/failure.h"
#include "engine/export/zip_reader.h"
#include "engine/provenance/marks.h"
#include "engine/schema/normalize.h"
#include "verify/file_checks.h"
#include "verify/simulation_marks.h"
#include "verify/verify_limits.h"
#include "verify/verify_texts.h"
#include "verify/xml_scan.h"

namespace tsy {

namespace {

namespace vt = verify_texts;
namespace limits = verify_limits;

// Entry names are matched whole and case-sensitively from the archive root, so
// "backup/project.json" is not the project record. The sheet name below is looked for as a
// substring instead.
constexpr std::string_view kProjectEntry = "project.json";
constexpr std::string_view kWorkbookEntry = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelsEntry = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kSharedStringsEntry = "xl/sharedStrings.xml";
constexpr std::string_view kProvenanceSheet = "来源说明";

// Accepts direct children of the folder only: "xl/worksheets/sheet1.xml" passes,
// "xl/worksheets/old/sheet1.xml" does not.
bool isWorksheet(std::string_view name) {
  constexpr std::string_view folder = "xl/worksheets/";
  return name.starts_with(folder) && name.ends_with(".xml") && name.find('/', folder.size()) == std::string_view::npos;
}

// The filter handed to readZip. The cap is exclusive, so a part of exactly kMaxZipEntryBytes is
// left out; RDML candidates are judged by their own rule, not by this cap.
bool isWanted(std::string_view name, std::uint64_t size) {
  const bool part = name == kProjectEntry || name == kWorkbookEntry || name == kWorkbookRelsEntry ||
                    name == kSharedStringsEntry || isWorksheet(name);
  return (part && size < limits::kMaxZipEntryBytes) || isRdmlCandidate(name, size);
}

// The view borrows the bytes, so the vector must outlive it and stay unchanged.
std::string_view textOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Null means absent or at the cap or above; callers treat both alike. The pointer leads into
// `entries` and is valid only as long as that map keeps the element.
const std::vector<std::uint8_t>* entry(const ZipContents& entries, std::string_view name) {
  const auto found = entries.find(std::string(name));
  return found == entries.end() || found->second.size() >= limits::kMaxZipEntryBytes ? nullptr : &found->second;
}

// The character data of every <t> inside a content (one shared string, one inline string).
std::string tTexts(std::string_view content) {
  std::string out;
  // Pieces are joined without a separator, so a phrase split over formatting runs, such as "data_"
  // and "origin", comes out whole as "data_origin".
  for (auto t = xml::nextTag(content, "t"); t; t = xml::nextTag(content, "t", t->end)) out += xml::textOf(xml::content(content, *t));
  return out;
}

// The strings of one worksheet: shared strings by index, inline strings and formula strings.
std::string sheetStrings(std::string_view sheet, const std::vector<std::string>& shared) {
  std::string out;
  for (auto c = xml::nextTag(sheet, "c"); c; c = xml::nextTag(sheet, "c", c->end)) {
    const std::string type = xml::attribute(*c, "t").value_or("");
    const std::string_view body = xml::content(sheet, *c);
    if (type == "inlineStr") {
      if (const auto is = xml::nextTag(body, "is")) out += tTexts(xml::content(body, *is));
    } else if (type == "s" || type == "str") {
      const auto v = xml::nextTag(body, "v");
      // A cell without a value adds nothing, not even the line break below.
      if (!v) continue;
      const std::string value = xml::textOf(xml::content(body, *v));
      if (type == "str") {
        out += value;
      } else if (value.size() < 10 && !value.empty() && std::all_of(value.begin(), value.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        const std::size_t index = std::stoul(value);
        if (index < shared.size()) out += shared[index];
      }
    }
    // The line break keeps neighbouring cells apart; otherwise "data_" in one and "origin" in the
    // next would read as a match.
    out += '\n';
  }
  return out;
}

// The strings of the sheets whose name holds "来源说明": only this sheet speaks for the
// workbook's origin, so words like data_origin in a measured workbook's data do not count.
std::string provenanceSheetText(const ZipContents& entries) {
  const auto* workbook = entry(entries, kWorkbookEntry);
  const auto* rels = entry(entries, kWorkbookRelsEntry);
  // Sheet names and part names are linked only through both parts, so without either one the
  // result is empty, as if no such sheet existed.
  if (workbook == nullptr || rels == nullptr) return {};
  std::map<std::string, std::string> targets;  // relation id -> entry name
  const std::string_view relsText = textOf(*rels);
  for (auto r = xml::nextTag(relsText, "Relationship"); r; r = xml::nextTag(relsText, "Relationship", r->end)) {
    const auto id = xml::attribute(*r, "Id");
    std::string target = xml::attribute(*r, "Target").value_or("");
    if (!id || target.empty()) continue;
    // "/xl/worksheets/sheet1.xml" loses its slash and "worksheets/sheet1.xml" gains "xl/"; both
    // become the entry name "xl/worksheets/sheet1.xml".
    target = target.front() == '/' ? target.substr(1) : "xl/" + target;
    // For a repeated id the first target stays.
    targets.try_emplace(*id, target);
  }
  std::vector<std::string> shared;
  if (const auto* strings = entry(entries, kSharedStringsEntry)) {
    const std::string_view text = textOf(*strings);
    for (auto si = xml::nextTag(text, "si"); si; si = xml::nextTag(text, "si", si->end)) {
      // Empty strings are pushed too, because cells refer to these by position.
      shared.push_back(tTexts(xml::content(text, *si)));
    }
  }
  std::string out;
  const std::string_view book = textOf(*workbook);
  for (auto sheet = xml::nextTag(book, "sheet"); sheet; sheet = xml::nextTag(book, "sheet", sheet->end)) {
    if (xml::attribute(*sheet, "name").value_or("").find(kProvenanceSheet) == std::string::npos) continue;
    for (const auto& [attrName, value] : xml::attributes(*sheet)) {
      // The namespace prefix is free, so "r:id" matches, while "sheetId" lacks the colon and does
      // not.
      if (!attrName.ends_with(":id")) continue;
      const auto target = targets.find(value);
      if (target == targets.end()) continue;
      if (const auto* part = entry(entries, target->second)) out += sheetStrings(textOf(*part), shared);
    }
  }
  return out;
}

}  // namespace

// The order decides: a project record wins over an instrument format, and only what is neither is
// searched as a workbook. Oversized or unreadable archives end in a Failure.
void checkZip(CheckedFile& file, std::span<const std::uint8_t> bytes) {
  VerifiedFile& e = file.entry;
  if (bytes.size() > limits::kMaxZipBytes) {
    throw Failure(fillTemplate(vt::kTooLarge, {std::to_string(limits::kMaxZipBytes >> 20)}));
  }
  ZipContents entries;
  try {
    ZipLimits zipLimits;
    zipLimits.maxTotalBytes = limits::kMaxZipTotalBytes;
    entries = readZip(bytes, isWanted, zipLimits);
  } catch (const Failure&) {
    throw Failure(vt::kZipDamaged);
  }

  if (const auto* project = entry(entries, kProjectEntry)) {
    e.kind = "project";
    const auto record = parseJsonSafely(textOf(*project));
    // value() throws on anything but an object, hence the check first. Unparsable JSON gives a
    // null track, which matches neither case below and keeps "simulated".
    const nlohmann::json track = record && record->is_object() ? record->value("track", nlohmann::json()) : nlohmann::json();
    const char* label = vt::kProjectSimulation;
    e.origin = "simulated";
    if (track == "measurement") {
      e.origin = "measured";
      label = vt::kProjectMeasured;
    } else if (track == "plan") {
      e.origin = "unknown";
      label = vt::kProjectPlan;
    }
    e.add(Verdict::Info, fillTemplate(vt::kProject, {label}));
    return;
  }

  if (const auto format = sniffInstrument(e.name, bytes, &entries)) {
    addInstrumentLines(e, *format, false);
    return;
  }

  e.kind = "table";
  const std::string text = provenanceSheetText(entries);
  const bool sentinel = text.find(marks::kSentinelSerial) != std::string::npos;
  // One of the three marks is enough; the serial is kept apart because only it adds the device
  // text to the message.
  if (sentinel || text.find(kStatementFirstHalf) != std::string::npos || text.find("data_origin") != std::string::npos) {
    e.origin = "simulated";
    e.add(Verdict::Info,
          fillTemplate(vt::kWorkbookSimulated,
                       {sentinel ? fillTemplate(vt::kWithDeviceSn, {std::string(marks::kSentinelSerial)}) : ""}));
  } else {
    e.add(Verdict::Info, vt::kTableOrPackage);
  }
}

}  // namespace tsy
