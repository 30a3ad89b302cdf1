// The binary instrument formats: ABIF sequencing traces, FCS list-mode files, TIFF / OME-TIFF
// images and NIfTI-1 volumes. Only headers and directories are read, through bounds-checked
// readers; no pixel, event or voxel data is touched.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/base/failure.h"
#include "engine/provenance/marks.h"
#include "engine/schema/normalize.h"
#include "engine/text/number_parse.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "render/codec/byte_io.h"
#include "render/codec/tiff_structure.h"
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
// A serial or text field holding this value makes a file simulated, whatever its other fields
// state.
const std::string_view kSentinel = marks::kSentinelSerial;


// Only the zeros at the end go: "AB" followed by two zero bytes gives "AB", while a zero between
// letters is still passed to cleanUtf8. A field of nothing but zeros gives an empty text.
std::string withoutTrailingZeros(std::span<const std::uint8_t> bytes) {
  std::size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;
  return cleanUtf8(asText(bytes.first(n)));
}

// Ends at the first zero, so "AB", a zero and "CD" give "AB". Without a zero, find returns the end
// and the whole span is the text, so a fixed-width field that is completely filled needs no
// terminator.
std::string upToZero(std::span<const std::uint8_t> bytes) {
  const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return cleanUtf8(asText(bytes.first(static_cast<std::size_t>(zero - bytes.begin()))));
}

// Called once a signature has matched, so that a large file of some other kind is passed on
// instead of refused. The shift by 20 turns bytes into mebibytes for the message.
void requireWithinLimit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > verify_limits::kMaxInstrumentBytes) {
    throw Failure(fillTemplate(vt::kTooLarge, {std::to_string(verify_limits::kMaxInstrumentBytes >> 20)}));
  }
}

// ---- ABIF ---------------------------------------------------------------------------------

struct AbifEntry {
  std::uint16_t type = 0;
  // The number of elements as the directory states it; it is not compared with the size of data.
  std::uint32_t count = 0;
  // A view into the file's bytes, so an entry must not outlive them.
  std::span<const std::uint8_t> data;
};

std::string abifText(const AbifEntry& e) {
  if (e.type == 18) {  // length-prefixed
    if (e.data.empty()) return {};
    // The first byte states the length, but it cannot reach past the data: with 5 bytes of data
    // and a stated length of 200, the 4 bytes that remain are taken.
    const std::size_t n = std::min<std::size_t>(e.data[0], e.data.size() - 1);
    return cleanUtf8(asText(e.data.subspan(1, n)));
  }
  // Type 19 is zero-terminated, so anything after the first zero is dropped. Other types count as
  // plain characters and lose only their padding.
  return e.type == 19 ? upToZero(e.data) : withoutTrailingZeros(e.data);
}

}  // namespace

// Without the four signature bytes the file is left to the next reader. Once they match, a bad
// directory is an error and no longer a reason to try other formats.
std::optional<InstrumentFormat> sniffAbif(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "ABIF", 4) != 0) return std::nullopt;
  requireWithinLimit(bytes);
  const ByteReader in(bytes, true, it::kAbifDirectory);
  // The header holds a directory entry of its own from byte 6, laid out like the entries read
  // below: its count is at 6 + 12 = 18 and its data offset at 6 + 20 = 26.
  const std::uint32_t entryCount = in.u32(18);
  const std::uint32_t directory = in.u32(26);
  // Bounds the loop and the map before either is started, whatever count the header claims.
  if (entryCount > 10'000) throw Failure(fillTemplate(it::kAbifEntries, {std::to_string(entryCount)}));
  // Each entry takes 28 bytes, so 100 entries need 2800 bytes from the directory's start. Checking
  // the whole table here keeps the fixed-offset reads of the loop inside the file.
  if (directory < 64 || !in.has(directory, std::uint64_t{entryCount} * 28)) throw Failure(it::kAbifDirectory);

  std::map<std::string, AbifEntry> entries;  // "TAG_n"; entries whose data lies outside are left out
  for (std::uint32_t i = 0; i < entryCount; ++i) {
    // Computed in 64 bits, so that an offset near the top of the 32-bit range does not wrap to the
    // start of the file.
    const std::uint64_t at = directory + std::uint64_t{i} * 28;
    const auto tag = in.slice(at, 4);
    const std::uint32_t number = in.u32(at + 4);
    AbifEntry e{in.u16(at + 8), in.u32(at + 12), {}};
    const std::uint32_t size = in.u32(at + 16);
    // Data of up to 4 bytes sits in the offset field itself, at byte 20 of the entry; larger data
    // is found through the offset written there.
    if (size <= 4) {
      e.data = in.slice(at + 20, size);
    } else if (in.has(in.u32(at + 20), size)) {
      e.data = in.slice(in.u32(at + 20), size);
    } else {
      continue;
    }
    // The key joins tag and number, as in "MCHN_1". When a key occurs twice, try_emplace keeps the
    // first entry.
    entries.try_emplace(std::string(asText(tag)) + "_" + std::to_string(number), e);
  }
  const auto text = [&](const char* key) {
    const auto found = entries.find(key);
    return found == entries.end() ? std::string() : abifText(found->second);
  };
  // Tells an absent entry from one that counts zero elements, which the choice between two base
  // lists below depends on.
  const auto count = [&](const char* key) -> std::optional<std::uint32_t> {
    const auto found = entries.find(key);
    if (found == entries.end()) return std::nullopt;
    return found->second.count;
  };

  InstrumentFormat f;
  f.formatId = "abif";
  f.formatLabel = it::kAbifLabel;
  f.deviceSn = text("MCHN_1");
  f.model = text("MODL_1");
  const std::string sample = text("SMPL_1");
  const std::string comment = text("CMNT_1");
  const std::string_view seedKeys[] = {"seed"};
  const std::string_view checkKeys[] = {"check"};
  f.seedCode = codeAfterKey(comment, seedKeys);
  f.checkCode = codeAfterKey(comment, checkKeys);

  // PBAS_2 counts only when PBAS_1 is absent; a PBAS_1 with zero elements still wins and gives 0.
  const std::uint32_t bases = count("PBAS_1").value_or(count("PBAS_2").value_or(0));
  // DATA 9 to 12 hold the channels in the base order of FWO_; the G trace gives the points.
  const std::string order = text("FWO__1");
  // With the order "ACGT" the G is at index 2, so the trace is DATA_11. A missing order, or a G
  // beyond the fourth place, falls back to DATA_9.
  const std::size_t g = order.find('G');
  const std::string trace = "DATA_" + std::to_string(9 + (g == std::string::npos || g > 3 ? 0 : g));
  const std::uint32_t points = count(trace.c_str()).value_or(0);
  f.detail = fillTemplate(it::kAbifDetail, {std::to_string(bases), std::to_string(points), orNotWritten(f.deviceSn)});

  // The serial must equal the sentinel exactly, while the comment and the model may hold it
  // anywhere within them.
  const bool sentinel = f.deviceSn == kSentinel || contains(comment, kSentinel) || contains(f.model, kSentinel);
  const bool statement = carriesSimulationMarks(comment) || carriesSimulationMarks(f.model) ||
                         startsWithIgnoringCase(sample, "SIM_");
  settle(f, sentinel, statement);
  return f;
}

// ---- FCS ----------------------------------------------------------------------------------

namespace {

using Keywords = std::map<std::string, std::string>;

// Field i is eight characters wide and starts at byte 10 + 8 * i, so field 1 covers bytes 18 to
// 25. The caller must have checked the header's length. Blank or non-numeric fields give 0, and
// eight digits cannot overflow the conversion.
std::uint64_t headerOffset(std::span<const std::uint8_t> bytes, int i) {
  const std::string field(asText(bytes.subspan(10 + 8 * static_cast<std::size_t>(i), 8)));
  const std::string_view trimmed = trimText(field);
  if (trimmed.empty() || !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return std::stoull(std::string(trimmed));
}

// Changes ASCII letters only, independent of the locale, so the bytes of multi-byte UTF-8
// characters stay intact.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Keyword / value pairs of one TEXT segment [begin, end]; the first byte is the delimiter and
// a doubled delimiter inside a word stands for the character itself.
void parseFcsText(std::span<const std::uint8_t> bytes, std::uint64_t begin, std::uint64_t end, Keywords& out) {
  // Needs begin < end < bytes.size(), which the caller checks for both segments. With "/" as
  // delimiter, "/$TOT/100/$CYT/a//b/" gives the words $TOT, 100, $CYT and a/b.
  const char delimiter = static_cast<char>(bytes[begin]);
  // The end offset is inclusive, so end - begin bytes remain after the delimiter.
  const std::string_view text = asText(bytes.subspan(begin + 1, end - begin));
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != delimiter) {
      word.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == delimiter) {
      word.push_back(delimiter);
      // Steps over the second delimiter of the pair, which would otherwise end the word.
      ++i;
    } else {
      words.push_back(cleanUtf8(word));
      word.clear();
    }
  }
  // Keeps the last word of a segment that does not close with a delimiter.
  if (!word.empty()) words.push_back(cleanUtf8(word));
  // A last keyword without a value is dropped. Keys are stored in upper case, so lookups must use
  // upper case too. Assignment lets a later pair replace an earlier one, also when the
  // supplementary segment repeats a keyword of the first.
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    out[upper(std::string(trimText(words[i])))] = std::string(trimText(words[i + 1]));
  }
}

std::string keyword(const Keywords& k, const std::string& key) {
  const auto found = k.find(key);
  return found == k.end() ? std::string() : found->second;
}

// Missing, non-numeric and overlong values all give 0, so callers cannot tell them from a written
// 0. The limit of 18 digits keeps stoull within 64 bits.
std::uint64_t keywordNumber(const Keywords& k, const std::string& key) {
  const std::string value = keyword(k, key);
  if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return std::stoull(value);
}

}  // namespace

std::optional<InstrumentFormat> sniffFcs(std::span<const std::uint8_t> bytes) {
  // The header is 58 bytes long: 10 bytes of version and padding, then six offsets of eight
  // characters each.
  if (bytes.size() < 58 || !(std::memcmp(bytes.data(), "FCS2", 4) == 0 || std::memcmp(bytes.data(), "FCS3", 4) == 0)) {
    return std::nullopt;
  }
  requireWithinLimit(bytes);
  const std::string version = cleanUtf8(asText(bytes.first(6)));
  // The four-byte test above already claimed the file, so a version such as "FCS3.2" is reported
  // as an error instead of being offered to other readers.
  if (version != "FCS2.0" && version != "FCS3.0" && version != "FCS3.1") {
    throw Failure(fillTemplate(it::kFcsVersion, {version}));
  }
  const std::uint64_t textBegin = headerOffset(bytes, 0);
  const std::uint64_t textEnd = headerOffset(bytes, 1);
  // The end is inclusive and must therefore lie below the file size. An unreadable end offset has
  // become 0 and fails here as well.
  if (textEnd >= bytes.size() || textEnd <= textBegin) throw Failure(it::kFcsText);
  Keywords k;
  parseFcsText(bytes, textBegin, textEnd, k);
  const std::uint64_t sBegin = keywordNumber(k, "$BEGINSTEXT");
  const std::uint64_t sEnd = keywordNumber(k, "$ENDSTEXT");
  // The supplementary segment is optional: offsets that are absent, reversed or outside the file
  // are ignored without an error. One that starts where the first segment does is not parsed
  // again.
  if (sBegin > 0 && sEnd > sBegin && sEnd < bytes.size() && sBegin != textBegin) parseFcsText(bytes, sBegin, sEnd, k);

  InstrumentFormat f;
  f.formatId = "fcs";
  f.formatLabel = fillTemplate(it::kFcsLabel, {version});
  f.deviceSn = keyword(k, "$CYTSN");
  const std::string cyt = keyword(k, "$CYT");
  f.model = keyword(k, "SIM_BENCHMARK_MODEL");
  // The cytometer's name stands in when the file has no model keyword of its own.
  if (f.model.empty()) f.model = cyt;
  f.seedCode = keyword(k, "SIM_SEED");
  f.checkCode = keyword(k, "SIM_CHECK");

  const std::uint64_t channels = keywordNumber(k, "$PAR");
  std::string names;
  // At most four names are listed, which also bounds the loop when $PAR is huge. With 6 channels,
  // $P1N to $P4N are joined and an ellipsis follows.
  for (std::uint64_t n = 1; n <= std::min<std::uint64_t>(channels, 4); ++n) {
    if (n > 1) names += ", ";
    names += keyword(k, "$P" + std::to_string(n) + "N");
  }
  f.detail = fillTemplate(it::kFcsDetail, {std::to_string(keywordNumber(k, "$TOT")), std::to_string(channels), names,
                                           channels > 4 ? "…" : "", orNotWritten(f.deviceSn)});
  const bool sentinel = f.deviceSn == kSentinel;
  // Either keyword is enough, and letter case in its value does not matter.
  const bool statement = upper(keyword(k, "$SRC")) == "SIMULATED" || upper(keyword(k, "SIMULATED")) == "TRUE" ||
                         carriesSimulationMarks(cyt);
  settle(f, sentinel, statement);
  return f;
}

// ---- TIFF ---------------------------------------------------------------------------------

namespace {

// Gives nothing for a missing attribute, for text that is not a number and for infinities or NaN,
// so callers need only check the range.
std::optional<double> numberAttribute(std::string_view text, std::string_view name) {
  const auto value = xml::attributeAnywhere(text, name);
  if (!value) return std::nullopt;
  const auto number = parseNumberText(*value);
  return number && std::isfinite(*number) ? number : std::nullopt;
}

}  // namespace

std::optional<InstrumentFormat> sniffTiff(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16) return std::nullopt;
  // The two letters name the byte order, and 42 must be stored in that same order: low byte first
  // after "II", high byte first after "MM".
  const bool little = bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0;
  const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42;
  if (!little && !big) return std::nullopt;
  const ByteReader in(bytes, big, it::kTiffHeader);
  const std::uint32_t ifd = in.u32(4);
  // The first directory cannot start inside the 8-byte header, and its two-byte entry count must
  // lie within the file.
  if (ifd < 8 || !in.has(ifd, 2)) throw Failure(it::kTiffHeader);

  const TiffDirectory dir = readTiffDirectory(in, ifd);
  // The fallback covers both an absent tag and one whose value cannot be read as a number.
  const auto number = [&](std::uint16_t tag, std::uint32_t fallback) {
    const TiffEntry* e = dir.find(tag);
    const auto v = e != nullptr ? tiffNumber(in, *e) : std::nullopt;
    return v ? static_cast<std::uint32_t>(*v) : fallback;
  };
  const auto text = [&](std::uint16_t tag) {
    const TiffEntry* e = dir.find(tag);
    const auto field = e != nullptr ? tiffBytes(in, *e) : std::nullopt;
    return field ? withoutTrailingZeros(*field) : std::string();
  };

  const std::string description = text(270);
  const std::string software = text(305);
  // The TIFF default of one sample per pixel applies when the tag is missing. It also serves as
  // the channel count when the description has no SizeC.
  const std::uint32_t samples = number(277, 1);
  const auto whole = [&](std::string_view name, std::uint32_t fallback) {
    const auto v = numberAttribute(description, name);
    // The range is checked before the cast, because converting a double that does not fit the
    // integer type is undefined. A value of 2.7 becomes 2, and 0 gives the fallback.
    return v && *v >= 1 && *v <= 1e9 ? static_cast<std::uint32_t>(*v) : fallback;
  };

  InstrumentFormat f;
  f.formatId = "tiff";
  f.formatLabel = contains(description, "<OME") ? it::kOmeTiffLabel : it::kTiffLabel;
  const std::string_view serialKeys[] = {"device_sn"};
  f.deviceSn = xml::attributeAnywhere(description, "SerialNumber").value_or(codeAfterKey(description, serialKeys));
  const std::string manufacturer = xml::attributeAnywhere(description, "Manufacturer").value_or("");
  const std::string model = xml::attributeAnywhere(description, "Model").value_or("");
  // Trimming removes the joining space when either the manufacturer or the model is missing.
  f.model = std::string(trimText(manufacturer + " " + model));
  const std::string_view seedKeys[] = {"seed"};
  const std::string_view checkKeys[] = {"check"};
  const std::string_view originKeys[] = {"data_origin"};
  f.seedCode = codeAfterKey(description, seedKeys);
  f.checkCode = codeAfterKey(description, checkKeys);

  std::string scale;
  // Without a positive pixel size the scale stays empty and its part of the detail line is blank.
  if (const auto x = numberAttribute(description, "PhysicalSizeX"); x && *x > 0) {
    scale = fillTemplate(it::kTiffScale, {fixedText(*x, 3)});
  }
  f.detail = fillTemplate(it::kTiffDetail,
                          {std::to_string(number(256, 0)), std::to_string(number(257, 0)), std::to_string(number(258, 0)),
                           std::to_string(whole("SizeC", samples)), std::to_string(whole("SizeZ", 1)),
                           std::to_string(whole("SizeT", 1)), scale, orNotWritten(f.deviceSn)});

  const bool sentinel = f.deviceSn == kSentinel || contains(software, kSentinel) || contains(description, kSentinel);
  const std::string origin = codeAfterKey(description, originKeys);
  // "simulated" has 9 letters, so the length test turns the prefix test into a full match:
  // "Simulated" passes and "simulated2" does not.
  const bool statement = origin.size() == 9 && startsWithIgnoringCase(origin, "simulated");
  settle(f, sentinel, statement || carriesSimulationMarks(description) || carriesSimulationMarks(software));
  return f;
}

// ---- NIfTI-1 ------------------------------------------------------------------------------

std::optional<InstrumentFormat> sniffNifti(std::span<const std::uint8_t> bytes) {
  // The header takes 348 bytes and is followed by 4 more before any data can start.
  if (bytes.size() < 352) return std::nullopt;
  // Every read below lies inside the 352 bytes checked above.
  const ByteReader le(bytes, false, it::kNiftiLabel);
  const ByteReader be(bytes, true, it::kNiftiLabel);
  // The first field states the header's own size, 348. The byte order in which it reads as 348 is
  // the order of the whole header.
  const bool little = le.u32(0) == 348;
  if (!little && be.u32(0) != 348) return std::nullopt;
  // "n+1" marks a header joined with its image in one file, "ni1" a header whose image is stored
  // separately.
  if (!(std::memcmp(bytes.data() + 344, "n+1", 3) == 0 || std::memcmp(bytes.data() + 344, "ni1", 3) == 0)) {
    return std::nullopt;
  }
  const ByteReader& in = little ? le : be;
  const std::string descrip = upToZero(in.slice(148, 80));
  const std::string aux = upToZero(in.slice(228, 24));

  InstrumentFormat f;
  f.formatId = "nifti";
  f.formatLabel = it::kNiftiLabel;
  // descrip: "SIMULATED|serial|seed|check|model", each part possibly written as key=value.
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = descrip.find('|', start);
    std::string part = descrip.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // Drops a key such as "seed=" from every part but the first. "SIMULATED|S1|seed=42" gives
    // SIMULATED, S1 and 42.
    if (const std::size_t eq = part.find('='); eq != std::string::npos && !parts.empty()) part.erase(0, eq + 1);
    parts.emplace_back(trimText(part));
    // The last part has no bar after it. It is stored before the loop ends, so even an empty
    // description yields one part.
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Without the leading word the parts are free text and must not be taken for a serial or codes.
  // Files may stop early, so each later part is tested for on its own.
  if (startsWithIgnoringCase(descrip, "SIMULATED") && parts.size() > 1) {
    f.deviceSn = parts[1];
    if (parts.size() > 2) f.seedCode = parts[2];
    if (parts.size() > 3) f.checkCode = parts[3];
    if (parts.size() > 4) f.model = parts[4];
  }
  // The auxiliary field is used only when the description gave no serial. "SIMULATED_" has 10
  // characters, and the serial is what follows them.
  if (f.deviceSn.empty() && startsWithIgnoringCase(aux, "SIMULATED_")) f.deviceSn = aux.substr(10);

  std::string dims;
  std::string sizes;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      dims += "×";
      sizes += "×";
    }
    // The 16-bit value at byte 40 is the number of dimensions, so the first three extents are at
    // 42, 44 and 46. They are signed in the format, hence the cast.
    dims += std::to_string(static_cast<std::int16_t>(in.u16(42 + 2 * i)));
    // The voxel sizes are at bytes 80, 84 and 88. The bits are read as an integer in the file's
    // byte order and then reinterpreted as a float; an infinity or NaN is shown as 0.
    const float v = std::bit_cast<float>(in.u32(80 + 4 * i));
    sizes += fixedText(std::isfinite(v) ? static_cast<double>(v) : 0.0, 2);
  }
  f.detail = fillTemplate(it::kNiftiDetail, {dims, sizes, descrip});

  const bool sentinel = f.deviceSn == kSentinel || contains(descrip, kSentinel) || contains(aux, kSentinel);
  const bool statement = startsWithIgnoringCase(descrip, "SIMULATED") || startsWithIgnoringCase(aux, "SIMULATED") ||
                         carriesSimulationMarks(descrip) || carriesSimulationMarks(aux);
  settle(f, sentinel, statement);
  return f;
}

}  // namespace tsy::instrument_formats
