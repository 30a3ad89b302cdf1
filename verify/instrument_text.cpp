// The text instrument formats: RDML packages, mzML, Axon text files, MicroCal ITC and the
// keyed text exports (chromatography, interaction, bead, plate, flux, genome tracks).
#include <algorithm>
#include <cctype>
#include <map>

#include "engine/base/failure.h"
#include "engine/provenance/marks.h"
#include "engine/schema/normalize.h"
#include "engine/text/utf16.h"
#include "verify/instrument_formats.h"
#include "verify/instrument_texts.h"
#include "verify/simulation_marks.h"
#include "verify/verify_limits.h"
#include "verify/verify_report.h"
#include "verify/verify_texts.h"
#include "verify/xml_scan.h"

namespace tsy::instrument_formats {

namespace {

namespace it = instrument_texts;
namespace vt = verify_texts;
const std::string_view kSentinel = marks::kSentinelSerial;


// With equal lengths, a prefix match covers the whole text.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

// Applied before a reader goes beyond the head and scans the whole file.
void requireWithinLimit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > verify_limits::kMaxInstrumentBytes) {
    throw Failure(fillTemplate(vt::kTooLarge, {std::to_string(verify_limits::kMaxInstrumentBytes >> 20)}));
  }
}

// The lines of a text, without their line-end characters.
std::vector<std::string_view> linesOf(std::string_view text) {
  // The lines are views into the text, which must outlive them.
  std::vector<std::string_view> lines;
  // The bound includes text.size(), so a text that ends with a line feed gives one more, empty
  // line: "a\r\nb\n" becomes "a", "b" and "". An empty text gives a single empty line.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Accepts digits only, without a sign. Nine digits reach at most 999,999,999, which fits an
// unsigned long of 32 bits, so stoul cannot throw.
std::optional<std::size_t> smallWhole(std::string_view text) {
  text = trimText(text);
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoul(std::string(text)));
}

}  // namespace

// The flag records the sentinel test alone, so a file that is simulated merely by its own
// statement keeps sentinelMatched false.
void settle(InstrumentFormat& format, bool sentinel, bool statement) {
  format.sentinelMatched = sentinel;
  format.origin = sentinel || statement ? "simulated" : "unknown";
}

// ---- RDML ---------------------------------------------------------------------------------

std::optional<InstrumentFormat> sniffRdml(const ZipContents& entries) {
  // Entries come in the order of their names, and the first one that qualifies decides the result;
  // later ones are not looked at.
  for (const auto& [name, data] : entries) {
    // The sniffer uses this same test as its filter when it reads the archive. Repeating it
    // applies the size and name rules to entries handed in by a caller as well.
    if (!isRdmlCandidate(name, data.size())) continue;
    const std::string_view text = asText(data);
    // An entry with an ordinary name must show the root element within its first 512 characters.
    // With "rdml" in the name, the element may come later.
    const bool named = containsIgnoringCase(name, "rdml") || contains(text.substr(0, 512), "<rdml");
    // The name alone is not enough: content without the element is passed over and the search goes
    // on.
    if (!named || !contains(text, "<rdml")) continue;

    InstrumentFormat f;
    f.formatId = "rdml";
    f.formatLabel = it::kRdmlLabel;
    // Reads the first element of that name, and gives an empty text when there is none.
    const auto elementText = [&](std::string_view element) {
      const auto tag = xml::nextTag(text, element);
      return tag ? std::string(trimText(xml::textOf(xml::content(text, *tag)))) : std::string();
    };
    f.deviceSn = elementText("serialNumber");
    const std::string instrument = elementText("instrument");
    const std::string_view seedKeys[] = {"seed"};
    const std::string_view checkKeys[] = {"Check code"};
    f.seedCode = codeAfterKey(text, seedKeys);
    f.checkCode = codeAfterKey(text, checkKeys);
    f.detail = fillTemplate(it::kRdmlDetail, {std::to_string(xml::countTags(text, "react")), orNotWritten(instrument)});
    // The sentinel counts anywhere in the document, not just in the serial and instrument
    // elements.
    const bool sentinel = contains(f.deviceSn, kSentinel) || contains(instrument, kSentinel) || contains(text, kSentinel);
    settle(f, sentinel, carriesSimulationMarks(text) || containsIgnoringCase(instrument, "SIMULATED"));
    return f;
  }
  return std::nullopt;
}

// ---- mzML ---------------------------------------------------------------------------------

std::optional<InstrumentFormat> sniffMzml(std::span<const std::uint8_t> bytes, std::string_view head) {
  bool found = false;
  for (const std::string_view open : {std::string_view("<mzML"), std::string_view("<indexedmzML")}) {
    // Looks at each occurrence in turn, because an earlier one may be the start of a longer
    // element name.
    for (std::size_t at = head.find(open); at != std::string_view::npos && !found; at = head.find(open, at + 1)) {
      const std::size_t after = at + open.size();
      // The name must be followed by ">" or white space, so "<mzMLx" does not count. Neither does
      // a name at the very end of the head, where the next character is unknown.
      found = after < head.size() && (head[after] == '>' || head[after] == ' ' || head[after] == '\t' ||
                                      head[after] == '\r' || head[after] == '\n');
    }
  }
  if (!found) return std::nullopt;
  requireWithinLimit(bytes);
  // The head served to recognise the file; the parameters and counts are taken from the whole
  // text, since they may lie far beyond it.
  const std::string_view text = asText(bytes);

  std::string serial;
  std::string model;
  // Each search resumes at the end of the previous tag, which is what moves the loop forward.
  for (auto tag = xml::nextTag(text, "cvParam"); tag; tag = xml::nextTag(text, "cvParam", tag->end)) {
    const auto accession = xml::attribute(*tag, "accession");
    if (!accession) continue;
    // In the PSI-MS vocabulary these accessions stand for the instrument's serial number and its
    // model. The first value that is not empty is kept, so an empty parameter does not block a
    // later one.
    if (*accession == "MS:1000529" && serial.empty()) serial = xml::attribute(*tag, "value").value_or("");
    if (*accession == "MS:1000031" && model.empty()) model = xml::attribute(*tag, "value").value_or("");
  }
  std::map<std::string, std::string> user;  // first value of each userParam name
  for (auto tag = xml::nextTag(text, "userParam"); tag; tag = xml::nextTag(text, "userParam", tag->end)) {
    const auto name = xml::attribute(*tag, "name");
    if (name) user.try_emplace(*name, xml::attribute(*tag, "value").value_or(""));
  }
  const auto userValue = [&](const char* name) {
    const auto v = user.find(name);
    return v == user.end() ? std::string() : v->second;
  };

  InstrumentFormat f;
  f.formatId = "mzml";
  f.formatLabel = it::kMzmlLabel;
  // The standard parameter goes before the user parameter, which is consulted only when the serial
  // is empty.
  f.deviceSn = serial.empty() ? userValue("device_sn") : serial;
  // The trim drops the joining space when the vendor or the model is missing.
  f.model = std::string(trimText(userValue("vendor") + " " + model));
  f.seedCode = userValue("seed_code");
  f.checkCode = userValue("check_code");
  f.detail = fillTemplate(it::kMzmlDetail, {std::to_string(xml::countTags(text, "spectrum")),
                                            std::to_string(xml::countTags(text, "chromatogram")), orNotWritten(f.deviceSn)});
  // The serial is compared as a whole; beyond that, only the head is searched for the sentinel.
  const bool sentinel = f.deviceSn == kSentinel || contains(head, kSentinel);
  settle(f, sentinel, equalsIgnoringCase(userValue("data_origin"), "simulated") || carriesSimulationMarks(head));
  return f;
}

// ---- ATF ----------------------------------------------------------------------------------

std::optional<InstrumentFormat> sniffAtf(std::span<const std::uint8_t> bytes, std::string_view head) {
  // The test is on the very first characters, so it relies on the byte-order mark having been
  // removed from the head.
  if (!head.starts_with("ATF\t1.0")) return std::nullopt;
  requireWithinLimit(bytes);
  // All lines are needed, not just those of the head, because the data rows are counted below.
  const std::vector<std::string_view> lines = linesOf(asText(bytes));
  // Line 2: the number of header records and of data columns.
  std::size_t records = 0;
  std::size_t columns = 0;
  if (lines.size() > 1) {
    const std::string_view second = lines[1];
    // A tab, blank or comma may separate the numbers, so "5", a tab and "3" give 5 records and 3
    // columns. Without a separator the line is the record count and columns stays 0. Anything
    // unreadable counts as 0.
    const std::size_t split = second.find_first_of("\t ,");
    records = smallWhole(second.substr(0, split)).value_or(0);
    if (split != std::string_view::npos) columns = smallWhole(second.substr(split + 1)).value_or(0);
  }
  std::map<std::string, std::string> header;
  // Header records start on the third line, index 2. The test against lines.size() stops the loop
  // when the stated count exceeds the lines present.
  for (std::size_t i = 2; i < lines.size() && i < 2 + records; ++i) {
    std::string_view record = trimText(lines[i]);
    // The length test keeps a lone quotation mark, which is both first and last character, from
    // being cut twice.
    if (record.size() >= 2 && record.front() == '"' && record.back() == '"') record = record.substr(1, record.size() - 2);
    // Only the first "=" separates, so a value may contain further ones. Records without any are
    // skipped.
    const std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) continue;
    // When a key is repeated, the first record stays in force.
    header.try_emplace(std::string(trimText(record.substr(0, eq))), std::string(trimText(record.substr(eq + 1))));
  }
  const auto value = [&](const char* key) {
    const auto v = header.find(key);
    return v == header.end() ? std::string() : v->second;
  };
  std::size_t points = 0;  // data rows after the header records and the column titles
  // Two opening lines, the header records and one line of column titles come before the data. With
  // 5 records, indexes 2 to 6 are the header, 7 the titles and 8 the first row.
  for (std::size_t i = 3 + records; i < lines.size(); ++i) {
    // Blank lines are not rows; this also leaves out the empty line that linesOf returns after a
    // final line feed.
    if (!trimText(lines[i]).empty()) ++points;
  }

  InstrumentFormat f;
  f.formatId = "atf";
  f.formatLabel = it::kAtfLabel;
  f.deviceSn = value("DeviceSerial");
  f.model = value("InstrumentModel");
  f.seedCode = value("SeedCode");
  f.checkCode = value("CheckCode");
  // The first column is not counted as a data channel: 3 columns are shown as 2. Zero is handled
  // apart because the unsigned subtraction would wrap.
  f.detail = fillTemplate(it::kAtfDetail,
                          {std::to_string(columns > 0 ? columns - 1 : 0), std::to_string(points), orNotWritten(f.deviceSn)});
  const bool sentinel = f.deviceSn == kSentinel || contains(head, kSentinel);
  settle(f, sentinel, equalsIgnoringCase(value("DataOrigin"), "SIMULATED") || carriesSimulationMarks(head));
  return f;
}

// ---- MicroCal ITC -------------------------------------------------------------------------

std::optional<InstrumentFormat> sniffItc(std::string_view name, std::string_view head) {
  // Either sign is enough, so a file named ".itc" is accepted whatever its text holds; its missing
  // fields then stay empty.
  if (!head.starts_with("$ITC") && !endsWithIgnoringCase(name, ".itc")) return std::nullopt;
  InstrumentFormat f;
  f.formatId = "itc";
  f.formatLabel = it::kItcLabel;
  const std::string_view serialKeys[] = {"Device_SN"};
  const std::string_view seedKeys[] = {"Seed"};
  const std::string_view checkKeys[] = {"Check"};
  f.deviceSn = codeAfterKey(head, serialKeys);
  // A sentinel found elsewhere in the head serves as the serial when the key gave no code. The
  // call to settle relies on this, because it looks at the serial alone.
  if (f.deviceSn.empty() && contains(head, kSentinel)) f.deviceSn = kSentinel;
  // The key is matched in any letter case and is 6 characters long. The value runs to the next
  // semicolon or line end, or to the end of the head.
  if (const std::size_t at = findIgnoringCase(head, "Model="); at != std::string_view::npos) {
    const std::size_t start = at + 6;
    const std::size_t end = head.find_first_of(";\r\n", start);
    f.model = std::string(trimText(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
  }
  f.seedCode = codeAfterKey(head, seedKeys);
  f.checkCode = codeAfterKey(head, checkKeys);
  f.detail = fillTemplate(it::kItcDetail, {orNotWritten(f.deviceSn)});
  settle(f, f.deviceSn == kSentinel, carriesSimulationMarks(head));
  return f;
}

// ---- Keyed text exports -------------------------------------------------------------------

namespace {

// One row per format. The lambdas capture nothing, so they convert to plain function pointers and
// the table can be a constant.
struct KeyedFormat {
  const char* id;
  const char* label;
  const char* detail;
  bool (*recognises)(std::string_view name, std::string_view head);
};

// The order matters: the first row that recognises the file wins. Each test takes either a mark in
// the content or the ending of the name, so a renamed file can still be found by its text.
constexpr KeyedFormat kKeyedFormats[] = {
    {"unicorn", it::kUnicornLabel, it::kUnicornDetail,
     [](std::string_view name, std::string_view head) {
       return contains(head, "UNICORN_ASCII_EXPORT") || endsWithIgnoringCase(name, ".unicorn.csv");
     }},
    {"sensorgram", it::kSensorgramLabel, it::kSensorgramDetail,
     [](std::string_view name, std::string_view head) {
       // Goes through all occurrences, since the first may state another unit. The key has 13
       // characters, and the unit must follow it directly.
       for (std::size_t at = head.find("ResponseUnit="); at != std::string_view::npos; at = head.find("ResponseUnit=", at + 1)) {
         const std::string_view unit = head.substr(at + 13);
         if (unit.starts_with("RU") || unit.starts_with("nm")) return true;
       }
       return endsWithIgnoringCase(name, ".sensorgram.txt");
     }},
    {"xponent", it::kXponentLabel, it::kXponentDetail,
     [](std::string_view name, std::string_view head) {
       return contains(head, "Program,xPONENT") || endsWithIgnoringCase(name, ".xponent.csv");
     }},
    {"plate", it::kPlateLabel, it::kPlateDetail,
     [](std::string_view name, std::string_view head) {
       // The mark counts only at the very start of the text, unlike those of the other rows, which
       // may stand anywhere in the head.
       return head.starts_with("##BLOCKS=") || endsWithIgnoringCase(name, ".plate.txt");
     }},
    {"wave", it::kWaveLabel, it::kWaveDetail,
     [](std::string_view name, std::string_view head) {
       // Both phrases must be present; one alone leaves the decision to the name.
       return (contains(head, "Assay Configuration") && contains(head, "OCR_pmol_min")) ||
              endsWithIgnoringCase(name, ".wave.csv");
     }},
    {"bedgraph", it::kBedGraphLabel, it::kBedGraphDetail,
     [](std::string_view name, std::string_view head) {
       return contains(head, "track type=bedGraph") || endsWithIgnoringCase(name, ".bedGraph");
     }},
};

// The code of a line "SN," followed by a code.
std::string snLine(std::string_view head) {
  for (const std::string_view line : linesOf(head)) {
    if (!line.starts_with("SN,")) continue;
    // Starts behind the 3 characters of "SN," and stops at the first character that cannot belong
    // to a code: "SN,AB-12;x" gives "AB-12".
    std::size_t end = 3;
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // have where char is signed.
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_' || line[end] == '-')) {
      ++end;
    }
    // A line with no code after the comma does not end the search; a later line may still supply
    // one.
    if (end > 3) return std::string(line.substr(3, end - 3));
  }
  return {};
}

}  // namespace

// Works from the head alone, so a key that stands later in the file is not seen. Unlike most
// readers it has no damaged state of its own: fields that are missing simply stay empty.
std::optional<InstrumentFormat> sniffKeyedText(std::string_view name, std::string_view head) {
  for (const KeyedFormat& format : kKeyedFormats) {
    if (!format.recognises(name, head)) continue;
    InstrumentFormat f;
    f.formatId = format.id;
    f.formatLabel = format.label;
    const std::string_view serialKeys[] = {"device_sn", "Instrument_Serial", "SerialNumber", "Instrument Serial Number",
                                           "Device_SN"};
    const std::string_view seedKeys[] = {"seed", "SeedCode"};
    const std::string_view checkKeys[] = {"check", "CheckCode"};
    const std::string_view modelKeys[] = {"System", "Instrument", "AnalyzerModel"};
    f.deviceSn = codeAfterKey(head, serialKeys);
    // The serial is sought in three steps, each tried only while it is still empty: a keyed value,
    // an "SN," line, then the sentinel anywhere in the head.
    if (f.deviceSn.empty()) f.deviceSn = snLine(head);
    if (f.deviceSn.empty() && contains(head, kSentinel)) f.deviceSn = kSentinel;
    f.seedCode = codeAfterKey(head, seedKeys);
    f.checkCode = codeAfterKey(head, checkKeys);
    f.model = valueAfterKey(head, modelKeys);
    f.detail = fillTemplate(format.detail, {orNotWritten(f.deviceSn)});
    // The sentinel in the head counts even when a different serial was found by key.
    const bool sentinel = f.deviceSn == kSentinel || contains(head, kSentinel);
    settle(f, sentinel, carriesSimulationMarks(head));
    return f;
  }
  return std::nullopt;
}

}  // namespace tsy::instrument_formats
