/*
 * Describes exported files and assembles the manifest that accompanies them. makeManifestEntry
 * measures and hashes the bytes, toJson turns an entry into a record, simulatedManifest wraps the
 * caller's fields in fixed ones, and manifestFile serialises the result. Two independent helpers
 * classify file endings and format UTC times.
 */
#include "engine/export/manifest.h"

#include <array>

#include "engine/export/json_text.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/sha256.h"

namespace tsy {

using nlohmann::ordered_json;

ManifestEntry makeManifestEntry(std::string name, std::string kind, std::span<const std::uint8_t> bytes) {
  ManifestEntry entry;
  entry.name = std::move(name);
  entry.kind = std::move(kind);
  entry.bytes = bytes.size();
  entry.sha256 = sha256Hex(bytes);
  return entry;
}

ordered_json toJson(const ManifestEntry& e) {
  ordered_json out = ordered_json::object();
  out["name"] = e.name;
  out["kind"] = e.kind;
  out["bytes"] = e.bytes;
  out["sha256"] = e.sha256;
  // Unset optional fields are left out rather than written as null, so a text file's record has no
  // width or dpi key.
  if (e.perceptualHash) out["perceptualHash"] = *e.perceptualHash;
  if (e.width) out["width"] = *e.width;
  if (e.height) out["height"] = *e.height;
  if (e.dpi) out["dpi"] = *e.dpi;
  return out;
}

ordered_json simulatedManifest(const ordered_json& fields) {
  ordered_json out = ordered_json::object();
  out["format"] = kManifestFormat;
  out["statement"] = marks::kStatementZh;
  out["statementEn"] = marks::kStatementEn;
  out["dataOrigin"] = "simulated";
  out["deviceSn"] = marks::kSentinelSerial;
  // Caller fields with these names are dropped, so they cannot replace the statement or the
  // simulated origin. The signature is listed too: its null would win anyway, but the key would
  // keep the caller's position instead of coming last.
  static constexpr std::array<std::string_view, 6> kHead = {"format", "statement", "statementEn",
                                                            "dataOrigin", "deviceSn", "signature"};
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    bool fixed = false;
    for (std::string_view key : kHead) fixed = fixed || it.key() == key;
    if (!fixed) out[it.key()] = it.value();
  }
  out["signature"] = nullptr;
  return out;
}

OutputFile manifestFile(std::string_view baseName, const ordered_json& manifest) {
  const std::string text = jsonText(manifest, 2) + "\n";
  return {std::string(baseName) + ".manifest.json", "application/json", {text.begin(), text.end()}};
}

std::string moduleFileKind(std::string_view suffix) {
  std::string lower(suffix);
  // Lowers ASCII letters only, independent of locale, so ".TIF" matches ".tif".
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 15> kInstrumentEndings = {
      ".mzml",        ".ab1",          ".fcs",         ".rdml",       ".atf",
      ".tif",         ".tiff",         ".nii",         ".itc",        ".bedgraph",
      ".unicorn.csv", ".sensorgram.txt", ".xponent.csv", ".plate.txt", ".wave.csv"};
  // The whole ending must match: ".wave.csv" counts as instrument, a plain ".csv" as table.
  for (std::string_view ending : kInstrumentEndings) {
    if (lower.ends_with(ending)) return "instrument";
  }
  return "table";
}

namespace {

// Pads but never cuts: 7 at width 3 gives "007", while a longer number is written in full.
void appendPadded(std::string& out, long long value, int width) {
  const std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out += digits;
}

}  // namespace

std::string isoUtcText(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  // floor rounds towards the past, unlike a duration cast, which keeps times before 1970 correct.
  // One millisecond before the epoch falls on 1969-12-31 with 86399999 ms left over, giving
  // 23:59:59.999.
  const auto ms = floor<milliseconds>(at);
  const sys_days day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> time(ms - day);
  std::string out;
  appendPadded(out, static_cast<int>(date.year()), 4);
  out.push_back('-');
  appendPadded(out, static_cast<unsigned>(date.month()), 2);
  out.push_back('-');
  appendPadded(out, static_cast<unsigned>(date.day()), 2);
  out.push_back('T');
  appendPadded(out, time.hours().count(), 2);
  out.push_back(':');
  appendPadded(out, time.minutes().count(), 2);
  out.push_back(':');
  appendPadded(out, time.seconds().count(), 2);
  out.push_back('.');
  appendPadded(out, time.subseconds().count(), 3);
  out.push_back('Z');
  return out;
}

}  // namespace tsy
