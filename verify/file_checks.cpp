/*
 * Examines the bytes of one file according to its kind and records its kind, claimed origin and
 * verdict lines in the file's entry. The origin is first read from what the file says about
 * itself: PNG text, SVG attributes, manifest fields, or marks in instrument files and tables. PNG
 * claims are tested further, by recomputing the check code and by comparing the pixels with known
 * simulated images, which can overrule the claim. Image fingerprints and manifest file lists are
 * kept beside the entry for a later cross-check. The size limits of the PNG, SVG and JSON branches
 * apply before parsing, and a breach throws Failure.
 */
#include "verify/file_checks.h"

#include <cstring>

#include "engine/base/failure.h"
#include "engine/export/manifest.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/schema/normalize.h"
#include "engine/text/utf16.h"
#include "render/codec/byte_io.h"
#include "render/codec/image_decoder.h"
#include "render/codec/png_codec.h"
#include "verify/simulation_marks.h"
#include "verify/verify_limits.h"
#include "verify/verify_texts.h"
#include "verify/xml_scan.h"

namespace tsy {

namespace {

namespace vt = verify_texts;
namespace limits = verify_limits;
const std::string_view kSentinel = marks::kSentinelSerial;
// Deepest nesting of objects and arrays that is handed to the recursive JSON parser.
constexpr std::size_t kMaxJsonDepth = 200;

// A file of exactly the limit passes. The shift turns bytes into whole MiB for the message, so
// 52428800 is shown as 50.
void requireAtMost(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  if (bytes.size() > limit) throw Failure(fillTemplate(vt::kTooLarge, {std::to_string(limit >> 20)}));
}

// The fallback stands in only for a missing key; an entry that is present but empty is returned as
// it is.
std::string textOr(const PngTextMap& text, std::string_view key, std::string fallback) {
  const std::string* value = findPngText(text, key);
  return value != nullptr ? *value : fallback;
}

// Builds an optional piece of a longer sentence. A missing or empty value gives an empty string,
// so the piece drops out of the line without leaving a bare label.
std::string part(const char* templateText, const std::string* value) {
  return value != nullptr && !value->empty() ? fillTemplate(templateText, {*value}) : std::string();
}

// The image fingerprint of a PNG; its size is taken from the header and refused before any
// pixel memory is taken.
std::string pngFingerprint(std::span<const std::uint8_t> bytes) {
  const ByteReader in(bytes, true, std::string(vt::kPngBroken));
  // 33 bytes are the 8-byte signature plus a whole IHDR chunk: length, type, 13 data bytes and
  // checksum. The size test must come first, since the reads and the memcmp after it depend on
  // those bytes.
  if (in.size() < 33 || in.u32(8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) throw Failure(vt::kPngBroken);
  const std::uint32_t width = in.u32(16);
  const std::uint32_t height = in.u32(20);
  // Each side is tested by itself before the check on both together, and before decodePng.
  if (width > limits::kMaxImageSide || height > limits::kMaxImageSide) {
    throw Failure(fillTemplate(vt::kImageTooLarge, {std::to_string(width), std::to_string(height)}));
  }
  requireImageWithinLimit(width, height);
  const DecodedImage image = decodePng(bytes);
  return perceptualHash(image.rgba, static_cast<int>(image.width), static_cast<int>(image.height));
}

}  // namespace

// Works in two stages: the text record sets the claimed origin, then the pixels are compared with
// known images. The second stage runs even if the first found damage or no record.
void checkPng(CheckedFile& file, std::span<const std::uint8_t> bytes, std::span<const std::string> knownImages) {
  VerifiedFile& e = file.entry;
  e.kind = "png";
  requireAtMost(bytes, limits::kMaxPngBytes);
  PngTextMap text;
  bool broken = false;
  try {
    text = readPngText(bytes);
  } catch (const Failure&) {
    // The damage becomes a line instead of ending the check. The text map stays empty, so the file
    // also gets the no-record warning below, and the flag prevents a second damage line if
    // decoding fails too.
    broken = true;
    e.add(Verdict::Bad, vt::kPngBroken);
  }

  const std::string* origin = findPngText(text, "tsy:data_origin");
  if (origin != nullptr && *origin == "simulated") {
    e.origin = "simulated";
    const std::string* module = findPngText(text, "tsy:module");
    const std::string* seed = findPngText(text, "tsy:seed");
    const std::string* stored = findPngText(text, "tsy:check_code");
    e.add(Verdict::Info, fillTemplate(vt::kPngSimulated,
                                      {textOr(text, "tsy:purpose", vt::kNotWritten), textOr(text, "tsy:seed", vt::kBoardSeed),
                                       textOr(text, "tsy:check_code", vt::kNone),
                                       part(vt::kDeviceSnPart, findPngText(text, "tsy:device_sn")),
                                       part(vt::kInstrumentPart, findPngText(text, "tsy:instrument_model"))}));
    // The code can be recomputed only from a module and a seed. Other missing inputs go in as
    // empty strings, and a missing stored code counts as a mismatch.
    if (module != nullptr && seed != nullptr) {
      const std::string expected = checkCode(*module, textOr(text, "tsy:algo_version", ""), *seed,
                                             textOr(text, "tsy:params_hash", ""), textOr(text, "tsy:numeric_hash", ""));
      if (stored != nullptr && expected == *stored) {
        e.add(Verdict::Ok, vt::kCheckCodeMatches);
      } else {
        e.add(Verdict::Bad, fillTemplate(vt::kCheckCodeDiffers, {expected, stored != nullptr ? *stored : vt::kNone}));
      }
    }
  } else if (origin != nullptr && *origin == "measured") {
    e.origin = "measured";
    e.add(Verdict::Info, fillTemplate(vt::kPngMeasured, {textOr(text, "tsy:source_name", vt::kNotWritten),
                                                         utf16Cut(textOr(text, "tsy:source_sha256", ""), 16),
                                                         textOr(text, "tsy:check_code", vt::kNone)}));
  } else {
    e.add(Verdict::Warn, vt::kPngNoRecord);
  }

  std::string fingerprint;
  try {
    fingerprint = pngFingerprint(bytes);
  } catch (const Failure& failure) {
    // A damaged structure has its line already; say why the pixels could not be read otherwise.
    if (!broken) e.add(Verdict::Bad, fillTemplate(vt::kUnreadable, {failure.what()}));
    // Without a fingerprint there is nothing to compare, so the optional stays empty and the
    // origin claimed by the text stands.
    return;
  }
  file.imageFingerprint = fingerprint;
  const bool known = std::any_of(knownImages.begin(), knownImages.end(),
                                 [&](const std::string& k) { return imageFingerprintsMatch(fingerprint, k); });
  if (!known) return;
  // Still the origin claimed by the text record, which decides the line: a known image with no
  // record or one marked as measured is Bad, while one that admits to being simulated is only
  // noted.
  if (e.origin == "unknown") {
    e.add(Verdict::Bad, vt::kFingerprintStripped);
  } else if (e.origin == "measured") {
    e.add(Verdict::Bad, vt::kFingerprintRelabelled);
  } else {
    e.add(Verdict::Info, vt::kFingerprintKnown);
  }
  // A match with a known image outranks the file's own claim. It has to come last, as the branches
  // above need the claim.
  e.origin = "simulated";
}

void checkSvg(CheckedFile& file, std::span<const std::uint8_t> bytes) {
  VerifiedFile& e = file.entry;
  e.kind = "svg";
  requireAtMost(bytes, limits::kMaxSvgBytes);
  const std::string text = cleanUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A missing attribute becomes an empty string and is treated like an unrecognised value: a
  // warning, with the origin left untouched.
  const std::string origin = xml::attributeAnywhere(text, "data-tsy-data-origin").value_or("");
  if (origin != "simulated" && origin != "measured") {
    e.add(Verdict::Warn, vt::kSvgNoRecord);
    return;
  }
  e.origin = origin;
  const auto code = xml::attributeAnywhere(text, "data-tsy-check-code");
  const auto serial = xml::attributeAnywhere(text, "data-tsy-device-sn");
  e.add(Verdict::Info, fillTemplate(vt::kSvgRecord, {origin == "simulated" ? vt::kSimulatedWord : vt::kMeasuredWord,
                                                     code && !code->empty() ? *code : vt::kNone,
                                                     part(vt::kDeviceSnPart, serial ? &*serial : nullptr)}));
  if (origin != "simulated") return;
  // Either statement text is enough, so a file that keeps just one of them passes. Measured files
  // have returned by now and are not asked for one.
  const bool stated = text.find(kStatementFirstHalf) != std::string::npos ||
                      text.find(marks::kStatementEn) != std::string::npos;
  if (stated) {
    e.add(Verdict::Ok, vt::kSvgStatementKept);
  } else {
    e.add(Verdict::Bad, vt::kSvgStatementGone);
  }
}

std::optional<nlohmann::json> parseJsonSafely(std::string_view text) {
  // nlohmann's parser recurses once per level: refuse deep nesting before it starts.
  std::size_t depth = 0;
  // Brackets inside strings are text and must not count: a value such as "[[[" adds no depth.
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character too, so an escaped quote does not end the string early.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // 200 open levels are accepted and the 201st is refused.
      if (++depth > kMaxJsonDepth) return std::nullopt;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  // No callback and no exceptions: malformed text comes back as a discarded value, which the next
  // line turns into an empty result.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

void checkJson(CheckedFile& file, std::span<const std::uint8_t> bytes) {
  VerifiedFile& e = file.entry;
  requireAtMost(bytes, limits::kMaxJsonBytes);
  const auto parsed = parseJsonSafely(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // Text that is not JSON, or is nested too deeply, is a failure, while valid JSON of another
  // format below merely gets an info line.
  if (!parsed) throw Failure(vt::kNotJson);
  const nlohmann::json& j = *parsed;
  // The object test must come first, because value() throws on arrays and plain values. A missing
  // format defaults to null, which does not equal the manifest format.
  if (!j.is_object() || j.value("format", nlohmann::json()) != kManifestFormat) {
    e.add(Verdict::Info, vt::kOtherJson);
    return;
  }
  e.kind = "manifest";
  // Reads a field only if it is a string. A missing field or one of another type gives an empty
  // string, so an odd manifest does not throw here.
  const auto text = [&](const char* key) {
    const auto found = j.find(key);
    return found != j.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const std::string origin = text("dataOrigin");
  e.origin = origin == "simulated" || origin == "measured" ? origin : "unknown";
  const std::string serial = text("deviceSn");
  const std::string code = text("checkCode");
  const std::string created = text("createdAt");
  e.add(Verdict::Info,
        fillTemplate(vt::kManifest, {e.origin == "simulated" ? vt::kSimulatedWord : vt::kMeasuredWord,
                                     code.empty() ? vt::kNone : code, part(vt::kDeviceSnPart, &serial),
                                     created.empty() ? vt::kUnknownTime : created}));
  const auto files = j.find("files");
  // Set for every manifest, with an empty array when the list is missing or is not an array, so
  // later code can rely on an array.
  file.manifestFiles = files != j.end() && files->is_array() ? *files : nlohmann::json::array();
}

void addInstrumentLines(VerifiedFile& entry, const InstrumentFormat& format, bool reportClean) {
  entry.kind = "instrument";
  entry.origin = format.origin;
  entry.add(Verdict::Info, fillTemplate(vt::kInstrumentFile, {format.formatLabel, format.detail}));
  if (format.origin == "simulated") {
    const std::string sentinel(kSentinel);
    entry.add(Verdict::Warn, fillTemplate(vt::kInstrumentSimulated,
                                          {format.sentinelMatched ? fillTemplate(vt::kWithSentinel, {sentinel}) : "",
                                           part(vt::kModelPart, &format.model), part(vt::kSeedPart, &format.seedCode),
                                           part(vt::kCheckPart, &format.checkCode)}));
  } else if (reportClean) {
    entry.add(Verdict::Info, vt::kInstrumentClean);
  }
}

// Tries the strongest evidence first: a recognised instrument format, then simulation marks in the
// head, and last the file name.
void checkOther(CheckedFile& file, std::span<const std::uint8_t> bytes, std::string_view head) {
  VerifiedFile& e = file.entry;
  if (const auto format = sniffInstrument(e.name, bytes)) {
    addInstrumentLines(e, *format, true);
    return;
  }
  // Either sign makes the file simulated. The sentinel serial is looked for separately because it
  // selects the line that names it.
  const bool sentinel = head.find(kSentinel) != std::string_view::npos;
  if (sentinel || carriesSimulationMarks(head)) {
    e.kind = "table";
    e.origin = "simulated";
    e.add(Verdict::Info, sentinel ? fillTemplate(vt::kHeaderSimulatedSn, {std::string(kSentinel)}) : vt::kHeaderSimulated);
    return;
  }
  // The name decides only between table and other; it says nothing about the origin, which is left
  // as it was.
  const bool tableName = endsWithIgnoringCase(e.name, ".csv") || endsWithIgnoringCase(e.name, ".tsv") ||
                         endsWithIgnoringCase(e.name, ".txt");
  e.kind = tableName ? "table" : "other";
  e.add(Verdict::Info, vt::kNoRecord);
}

}  // namespace tsy
