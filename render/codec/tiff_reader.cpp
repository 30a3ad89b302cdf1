/*
 * Walks the chain of TIFF directories and gathers sizes, text and raw samples into one record,
 * then searches the first directory's description for provenance. The description is scanned as
 * plain text for attributes and key=value codes, not parsed as XML, so the first match in the text
 * wins. A bad header or a strip outside the file throws a Failure, whereas a missing tag or
 * attribute leaves an empty value or a default. The description is read last because it falls back
 * on the sample count taken from the directories.
 */
#include "render/codec/tiff_reader.h"

#include <charconv>
#include <set>

#include "engine/base/failure.h"
#include "engine/text/utf16.h"
#include "render/codec/tiff_structure.h"

namespace tsy {

namespace {

constexpr std::uint32_t kMaxDirectories = 4096;
const char* const kStripOutOfBounds = "TIFF 数据条带越界";

std::string utf8Text(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  // The loop has no step of its own: decodeUtf8 moves pos past each character it reads.
  for (std::size_t pos = 0; pos < raw.size();) appendUtf8(out, decodeUtf8(raw, pos));
  return out;
}

std::string textField(const ByteReader& in, const TiffDirectory& dir, std::uint16_t tag) {
  const TiffEntry* e = dir.find(tag);
  if (e == nullptr) return {};
  const auto bytes = tiffBytes(in, *e);
  return bytes ? utf8Text(*bytes) : std::string();
}

std::string unescapeXml(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // One pass, so replaced text is not examined again: "&amp;lt;" becomes "&lt;", not "<". Other
  // references, such as "&#181;", stay as written.
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (text.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Value of the first attribute `name="…"` at or after from (a whole attribute name, not a suffix).
std::optional<std::string> attribute(std::string_view xml, std::string_view name, std::size_t from = 0,
                                     std::size_t until = std::string_view::npos) {
  const std::string needle = std::string(name) + "=\"";
  // The until bound limits where the attribute may start; its value is still read to the closing
  // quote.
  for (std::size_t at = xml.find(needle, from); at != std::string_view::npos && at < until;
       at = xml.find(needle, at + 1)) {
    // Without the space test, a search for Model would also match the end of DetectorModel="…".
    if (at == 0 || !isSpace(xml[at - 1])) continue;
    const std::size_t begin = at + needle.size();
    const std::size_t end = xml.find('"', begin);
    if (end == std::string_view::npos) return std::nullopt;
    return unescapeXml(xml.substr(begin, end - begin));
  }
  return std::nullopt;
}

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  // Text after the number is ignored, so "0.5 um" gives 0.5, which numberAfter relies on when it
  // passes the whole rest of the description. Leading spaces are not skipped and give nothing.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The run of code characters after the first `key` (as in "seed=QP-2026-7F3A").
std::string codeAfter(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t end = at + key.size();
  while (end < text.size()) {
    const char c = text[end];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
          c == '.')) {
      break;
    }
    ++end;
  }
  return std::string(text.substr(at + key.size(), end - at - key.size()));
}

std::optional<double> numberAfter(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return parseNumber(text.substr(at + key.size()));
}

std::uint32_t countAttribute(std::string_view xml, std::string_view name, std::uint32_t fallback) {
  const auto text = attribute(xml, name);
  const auto value = text ? parseNumber(*text) : std::nullopt;
  // Written as a negated comparison so that NaN, which from_chars accepts, also takes the
  // fallback. Fractions are cut (3.9 gives 3), and the cap below keeps the conversion within 32
  // bits.
  if (!value || !(*value >= 1)) return fallback;
  return *value >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(*value);
}

void readDescription(TiffReadRecord& r) {
  const std::string_view xml = r.omeXml;
  // An attribute that is present but empty still counts; the device_sn code is tried only when
  // there is no such attribute.
  if (auto serial = attribute(xml, "SerialNumber")) {
    r.deviceSn = *serial;
  } else {
    r.deviceSn = codeAfter(xml, "device_sn=");
  }
  r.vendor = attribute(xml, "Manufacturer").value_or("");
  r.model = attribute(xml, "Model").value_or("");
  const auto size = [&](std::string_view name) -> std::optional<double> {
    const auto text = attribute(xml, name);
    return text ? parseNumber(*text) : std::nullopt;
  };
  r.physicalSizeUmX = size("PhysicalSizeX");
  r.physicalSizeUmY = size("PhysicalSizeY");
  if (!r.physicalSizeUmY) r.physicalSizeUmY = r.physicalSizeUmX;
  r.physicalSizeUmZ = size("PhysicalSizeZ").value_or(0);
  r.sizeC = countAttribute(xml, "SizeC", r.samplesPerPixel);
  r.sizeZ = countAttribute(xml, "SizeZ", 1);
  r.sizeT = countAttribute(xml, "SizeT", 1);
  for (std::size_t at = xml.find("<Channel"); at != std::string_view::npos; at = xml.find("<Channel", at + 1)) {
    // "<Channel" is 8 characters long, so the next one shows whether the element name ends there
    // or belongs to a longer name.
    if (at + 8 < xml.size() && !isSpace(xml[at + 8]) && xml[at + 8] != '>' && xml[at + 8] != '/') continue;
    const std::size_t close = xml.find('>', at);
    // The search stops at the end of this tag; otherwise an unnamed channel would take the name of
    // a later element. Unnamed channels add nothing, so the list can be shorter than sizeC.
    if (auto name = attribute(xml, "Name", at, close)) r.channelNames.push_back(*name);
  }
  r.adcMin = numberAfter(xml, "adc_min=").value_or(0);
  r.adcMax = numberAfter(xml, "adc_max=").value_or(1);
  r.dataOrigin = codeAfter(xml, "data_origin=");
  r.seedCode = codeAfter(xml, "seed=");
  r.checkCode = codeAfter(xml, "check=");
}

// The first strip of a directory as (offset, byte count), checked against the file.
std::optional<std::span<const std::uint8_t>> firstStrip(const ByteReader& in, const TiffDirectory& dir) {
  const TiffEntry* offsetEntry = dir.find(273);
  const TiffEntry* countEntry = dir.find(279);
  // A directory without strip tags is merely skipped by the caller, but tags that are present and
  // unreadable, or that point outside the file, are a failure.
  if (offsetEntry == nullptr || countEntry == nullptr) return std::nullopt;
  const auto offset = tiffNumber(in, *offsetEntry);
  const auto count = tiffNumber(in, *countEntry);
  if (!offset || !count) throw Failure(kStripOutOfBounds);
  const auto at = static_cast<std::uint64_t>(*offset);
  const auto length = static_cast<std::uint64_t>(*count);
  if (!in.has(at, length)) throw Failure(kStripOutOfBounds);
  return in.slice(at, length);
}

}  // namespace

TiffReadRecord readTiff(std::span<const std::uint8_t> bytes) {
  // This minimum also covers the fixed reads of the magic number at 2 and the first offset at 4.
  if (bytes.size() < 16) throw Failure("TIFF file too short");
  bool bigEndian = false;
  if (bytes[0] == 'M' && bytes[1] == 'M') {
    bigEndian = true;
  } else if (!(bytes[0] == 'I' && bytes[1] == 'I')) {
    throw Failure("Not a valid TIFF header");
  }
  const ByteReader in(bytes, bigEndian, "TIFF file too short");
  if (in.u16(2) != 42) throw Failure("Unsupported TIFF magic version");
  const std::uint32_t first = in.u32(4);
  if (first < 8 || !in.has(first, 2)) throw Failure("Invalid TIFF IFD0 offset");

  TiffReadRecord r;
  std::set<std::uint32_t> seen;
  std::uint64_t planeBytes = 0;
  // The walk ends quietly at offset 0, at an offset outside the file, after kMaxDirectories or at
  // a directory already visited, which breaks cycles. The insert must stay last, since it marks
  // the offset as seen. Only a bad first offset is an error, thrown above.
  for (std::uint32_t offset = first; offset >= 8 && in.has(offset, 2) && seen.size() < kMaxDirectories &&
                                     seen.insert(offset).second;) {
    const TiffDirectory dir = readTiffDirectory(in, offset);
    const auto field = [&](std::uint16_t tag) -> std::uint32_t {
      const TiffEntry* e = dir.find(tag);
      const auto v = e ? tiffNumber(in, *e) : std::nullopt;
      // Missing, unreadable and too large values all become 0, so a directory without a bit depth
      // matches neither 8 nor 16 below and gives no samples.
      return v && *v >= 0 && *v <= 4294967295.0 ? static_cast<std::uint32_t>(*v) : 0;
    };
    const std::uint32_t bits = field(258);
    // ifdCount is raised at the end of each pass, so 0 marks the first directory, the only one
    // that supplies sizes, text and 8-bit samples.
    if (r.ifdCount == 0) {
      r.width = field(256);
      r.height = field(257);
      r.bitsPerSample = bits;
      r.samplesPerPixel = field(277);
      r.omeXml = textField(in, dir, 270);
      r.softwareTag = textField(in, dir, 305);
      if (bits == 8) {
        if (const auto strip = firstStrip(in, dir)) r.rgb8.assign(strip->begin(), strip->end());
      }
    }
    if (bits == 16) {
      if (const auto strip = firstStrip(in, dir)) {
        // Directories may share a strip; never let them add up to more data than the file holds.
        planeBytes += strip->size();
        if (planeBytes > in.size()) throw Failure("TIFF directories repeat their strips beyond the file size");
        // An odd last byte is dropped: a strip of 5 bytes gives 2 values.
        std::vector<std::uint16_t> plane(strip->size() / 2);
        const ByteReader data(*strip, bigEndian, kStripOutOfBounds);
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = data.u16(i * 2);
        r.planes16.push_back(std::move(plane));
      }
    }
    ++r.ifdCount;
    offset = dir.nextOffset;
  }
  readDescription(r);
  return r;
}

}  // namespace tsy
