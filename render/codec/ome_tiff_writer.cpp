/*
 * Builds complete OME-TIFF files in memory, with one writer for 8-bit interleaved RGB and one for
 * stacks of 16-bit planes. Both check the input, work out the pixel size and compose all text
 * first, because directories at the front hold offsets to data behind them. The bytes then follow
 * in the order header, directories, small values, XML, software text, pixels. Offsets are
 * predicted before anything is appended, so each length formula must agree with the code that
 * writes that part; a size check just before the texts stops the write if the front part has
 * moved.
 */
#include "render/codec/ome_tiff_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/base/byte_append.h"
#include "engine/base/failure.h"
#include "engine/provenance/marks.h"
#include "engine/text/number_text.h"

namespace tsy {

namespace {

// TIFF field type codes. A value that fits in four bytes sits in the entry itself; longer ones,
// such as a RATIONAL or three SHORTs, are stored elsewhere and the entry holds their offset.
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kRational = 5;
// The largest number a 32-bit field can hold. It bounds the file size and also the resolution
// numerator.
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;

// One IFD entry; a SHORT value sits in the first two bytes of the value field.
struct IfdEntry {
  std::uint16_t tag;
  std::uint16_t type;
  // Counts values of the given type, not bytes. For ASCII it includes the terminating zero but not
  // the padding byte.
  std::uint32_t count;
  std::uint32_t value;
};

// Writes 2 + 12 * n + 4 bytes, a size the offset calculations in both writers rely on. Entries go
// out in the order given, and TIFF wants them in ascending tag order, so the caller must supply
// them sorted.
void appendIfd(std::vector<std::uint8_t>& out, const std::vector<IfdEntry>& entries, std::uint32_t nextIfd) {
  appendU16LE(out, static_cast<std::uint32_t>(entries.size()));
  for (const IfdEntry& e : entries) {
    appendU16LE(out, e.tag);
    appendU16LE(out, e.type);
    appendU32LE(out, e.count);
    appendU32LE(out, e.value);
  }
  appendU32LE(out, nextIfd);
}

// Zero-terminated text padded to an even length.
void appendPaddedText(std::vector<std::uint8_t>& out, const std::string& text) {
  appendText(out, text);
  out.push_back(0);
  if ((text.size() + 1) % 2 != 0) out.push_back(0);
}

// Must give exactly what appendPaddedText writes, or the offsets after the text are wrong. Five
// characters plus the zero make 6; four plus the zero make 5, padded to 6.
std::uint64_t paddedLength(const std::string& text) { return (text.size() + 2) / 2 * 2; }

bool finite(const std::optional<double>& v) { return v.has_value() && std::isfinite(*v); }

// A positive finite value or nothing: how absent, zero and non-finite inputs are all told apart.
bool positive(const std::optional<double>& v) { return finite(v) && *v > 0; }

// Works byte by byte, so UTF-8 text such as µ passes through unchanged. An apostrophe needs no
// escape because attributes here are put in double quotes.
std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Escapes the value itself, so callers pass raw text; text already escaped would turn &amp; into
// &amp;amp;. The name is written as it stands.
std::string attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + escapeXml(value) + "\"";
}

// Pixels per centimetre as numerator / 100; refuses what a 32-bit numerator cannot hold.
std::uint32_t resolutionNumerator(double umPerPixel) {
  // A size of 0.5 µm gives 20,000 pixels per centimetre, stored as 2000000 over 100. The floor of
  // 1 keeps very large pixels from rounding to a resolution of zero.
  const double numerator = std::max(1.0, roundHalfUp(1e4 / umPerPixel * 100));
  if (!(numerator <= static_cast<double>(kMaxOffset))) {
    throw Failure("OME-TIFF pixel size " + numberText(umPerPixel) + " µm is too small for a TIFF resolution");
  }
  return static_cast<std::uint32_t>(numerator);
}

std::string imageName(const OmeImageRecord& r) { return r.imageName ? *r.imageName : "SIM_" + r.seedCode; }

// Returns raw text; xmlHead escapes it when it builds the Description element.
std::string imageDescription(const OmeImageRecord& r) {
  return std::string(marks::kStatementZh) + " | device_sn=" + std::string(marks::kSentinelSerial) +
         " | seed=" + r.seedCode + " | check=" + r.checkCode;
}

// Raw text as well, escaped as a whole by xmlTail. The tests read these keys back and compare the
// text, so their spelling and order are part of the format.
std::string annotationValue(const OmeImageRecord& r, int bitDepth, double adcMin, double adcMax) {
  return "data_origin=simulated; device_sn=" + std::string(marks::kSentinelSerial) + "; vendor=" + r.vendor +
         "; model=" + r.model + "; software=" + r.software + "; seed=" + r.seedCode + "; check=" + r.checkCode +
         "; bit_depth=" + std::to_string(bitDepth) + "; adc_min=" + numberText(adcMin) +
         "; adc_max=" + numberText(adcMax);
}

// Opening lines down to the Pixels element's start tag, which the caller completes.
std::string xmlHead(const OmeImageRecord& r, bool withDetector) {
  const std::string serial(marks::kSentinelSerial);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  xml += "  <Instrument ID=\"Instrument:0\">\n";
  xml += "    <Microscope" + attr("Manufacturer", r.vendor) + attr("Model", r.model) + attr("SerialNumber", serial) +
         "/>\n";
  // The detector needs both the caller's consent and a model. The RGB writer passes false, so a
  // model set on its record does not appear.
  if (withDetector && r.detectorModel) {
    xml += "    <Detector ID=\"Detector:0\"" + attr("Manufacturer", r.vendor) + attr("Model", *r.detectorModel) +
           attr("SerialNumber", serial) + "/>\n";
  }
  xml += "  </Instrument>\n";
  xml += "  <Image ID=\"Image:0\"" + attr("Name", imageName(r)) + ">\n";
  xml += "    <Description>" + escapeXml(imageDescription(r)) + "</Description>\n";
  xml += "    <InstrumentRef ID=\"Instrument:0\"/>\n";
  return xml;
}

std::string physicalSizeAttributes(const OmeImageRecord& r, const OmePixelSize& size) {
  // Five decimals match the 1e-5 floor in omePixelSize, so the smallest size does not print as
  // zero.
  std::string out = attr("PhysicalSizeX", fixedText(size.x, 5)) + attr("PhysicalSizeXUnit", "µm") +
                    attr("PhysicalSizeY", fixedText(size.y, 5)) + attr("PhysicalSizeYUnit", "µm");
  // Z has no default: an absent or non-finite value leaves out both attributes.
  if (finite(r.physicalSizeUmZ)) {
    out += attr("PhysicalSizeZ", fixedText(*r.physicalSizeUmZ, 4)) + attr("PhysicalSizeZUnit", "µm");
  }
  return out;
}

// Closes the elements that xmlHead and the caller's Pixels tag opened, so it must come last. The
// bit depth and range describe the stored samples for the annotation and do not alter the pixels.
std::string xmlTail(const OmeImageRecord& r, int bitDepth, double adcMin, double adcMax) {
  return "    </Pixels>\n"
         "  </Image>\n"
         "  <StructuredAnnotations>\n"
         "    <CommentAnnotation ID=\"Annotation:Simulated:0\" Namespace=\"tsy:provenance\">\n"
         "      <Value>" +
         escapeXml(annotationValue(r, bitDepth, adcMin, adcMax)) +
         "</Value>\n"
         "    </CommentAnnotation>\n"
         "  </StructuredAnnotations>\n"
         "</OME>";
}

void requireSize(const OmeImageRecord& r) {
  if (r.width == 0 || r.height == 0) throw Failure("OME-TIFF width and height must be at least 1");
}

// Takes the total in 64 bits and must run before offsets are narrowed to 32 bits, since the
// narrowing would silently drop the high part.
void requireFits(std::uint64_t totalBytes) {
  if (totalBytes > kMaxOffset) {
    throw Failure("OME-TIFF too large: " + std::to_string(totalBytes) + " bytes exceed the 4 GiB of a classic TIFF");
  }
}

std::uint8_t toByte(double v) {
  // Tested before scaling, so positive infinity becomes 0 and not 255, and NaN never reaches the
  // integer cast, where it would be undefined.
  if (!std::isfinite(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(roundHalfUp(v * 255), 0.0, 255.0));
}

}  // namespace

// Finds micrometres per pixel for each axis, in this order of preference: field of view over pixel
// count, source grid rescaled to the output grid, then the stated size. A stated size that is
// absent, zero or non-finite falls back to 1 for X and to X for Y; a negative one is raised to
// 1e-5.
OmePixelSize omePixelSize(const OmeImageRecord& r) {
  const double w = std::max(1.0, static_cast<double>(r.width));
  const double h = std::max(1.0, static_cast<double>(r.height));
  const double x0 = std::max(1e-5, finite(r.physicalSizeUmX) && *r.physicalSizeUmX != 0 ? *r.physicalSizeUmX : 1.0);
  const double y0 = std::max(1e-5, finite(r.physicalSizeUmY) && *r.physicalSizeUmY != 0 ? *r.physicalSizeUmY : x0);
  bool xFromSource = false;
  double x = x0;
  if (positive(r.fovUmX)) {
    x = *r.fovUmX / w;
  } else if (positive(r.srcWidth) && *r.srcWidth != w) {
    // Keeps the physical extent while the grid changes: 400 source pixels of 0.5 µm cover 200 µm,
    // so 200 output pixels are 1 µm each.
    x = std::max(1.0, *r.srcWidth) * std::max(1e-6, x0) / w;
    xFromSource = true;
  }
  double y = y0;
  if (positive(r.fovUmY)) {
    y = *r.fovUmY / h;
  } else if (positive(r.srcHeight) && *r.srcHeight != h) {
    // Y takes over the rescaled X only when no Y size was given at all. An X that came from a
    // field of view does not carry over, since the flag stays false there.
    y = std::max(1.0, *r.srcHeight) * std::max(1e-6, y0) / h;
  } else if (xFromSource && !r.physicalSizeUmY.has_value()) {
    y = x;
  }
  return {std::max(1e-5, x), std::max(1e-5, y)};
}

std::string omeSoftwareTag(const std::string& profileSoftware) {
  return "Tessaly simulator (SIMULATED) | " + profileSoftware + " | " + std::string(marks::kSentinelSerial);
}

// Accepts a buffer longer than needed and uses the first width * height * 3 samples; a shorter one
// is refused. Everything that can be refused is checked before the output is allocated.
std::vector<std::uint8_t> writeRgbOmeTiff(const OmeImageRecord& r, const OmeRgbPixels& rgb) {
  requireSize(r);
  const std::uint64_t sampleCount = std::uint64_t{r.width} * r.height * 3;
  const std::size_t given = std::visit([](const auto& s) { return s.size(); }, rgb);
  if (given < sampleCount) {
    throw Failure("OME-TIFF RGB buffer too short: expected " + std::to_string(sampleCount) + ", got " +
                  std::to_string(given));
  }
  const OmePixelSize size = omePixelSize(r);
  const std::uint32_t xRes = resolutionNumerator(size.x);
  const std::uint32_t yRes = resolutionNumerator(size.y);

  std::string xml = xmlHead(r, false);
  xml += "    <Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint8\"" + attr("SizeX", std::to_string(r.width)) +
         attr("SizeY", std::to_string(r.height)) + " SizeZ=\"1\" SizeC=\"3\" SizeT=\"1\"" +
         physicalSizeAttributes(r, size) + " Interleaved=\"true\" BigEndian=\"false\">\n";
  xml += "      <Channel ID=\"Channel:0:0\" Name=\"RGB Brightfield\" SamplesPerPixel=\"3\"/>\n";
  xml += "      <TiffData IFD=\"0\" PlaneCount=\"1\"/>\n";
  // The recorded range is 0 to 1 for both input types, although the stored samples are bytes.
  xml += xmlTail(r, 8, 0, 1);
  const std::string software = omeSoftwareTag(r.software);

  // Fixed because the directory always has 15 entries: 8 header bytes, 186 for the directory, 6
  // for three bit depths, 2 of filler and 16 for two resolution values. Adding an entry moves this
  // and the offsets 194, 202 and 210 by 12.
  constexpr std::uint32_t kDescriptionAt = 218;
  const std::uint64_t softwareAt = kDescriptionAt + paddedLength(xml);
  const std::uint64_t pixelsAt = softwareAt + paddedLength(software);
  requireFits(pixelsAt + sampleCount);

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(pixelsAt + sampleCount));
  appendText(out, "II");
  appendU16LE(out, 42);
  appendU32LE(out, 8);
  const auto at32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  // Tags ascend, and the pixels form a single strip, so rows per strip equals the height. The
  // offsets 194, 202 and 210 point to the values appended right after the directory.
  appendIfd(out,
            {{256, kLong, 1, r.width},
             {257, kLong, 1, r.height},
             {258, kShort, 3, 194},
             {259, kShort, 1, 1},
             {262, kShort, 1, 2},
             {270, kAscii, at32(xml.size() + 1), kDescriptionAt},
             {273, kLong, 1, at32(pixelsAt)},
             {277, kShort, 1, 3},
             {278, kLong, 1, r.height},
             {279, kLong, 1, at32(sampleCount)},
             {282, kRational, 1, 202},
             {283, kRational, 1, 210},
             {284, kShort, 1, 1},
             {296, kShort, 1, 3},
             {305, kAscii, at32(software.size() + 1), at32(softwareAt)}},
            0);
  for (int i = 0; i < 3; ++i) appendU16LE(out, 8);
  appendU16LE(out, 0);
  appendU32LE(out, xRes);
  appendU32LE(out, 100);
  appendU32LE(out, yRes);
  appendU32LE(out, 100);
  // Catches a changed entry count or value block before the texts go in at offsets that no longer
  // hold.
  if (out.size() != kDescriptionAt) throw InternalFault("RGB OME-TIFF layout drifted");
  appendPaddedText(out, xml);
  appendPaddedText(out, software);

  const auto n = static_cast<std::size_t>(sampleCount);
  // Byte samples are copied as they are; other sample types are taken as 0 to 1 and converted one
  // by one. Both branches stop at n, so the file ends where the strip length says.
  std::visit(
      [&](const auto& s) {
        using T = typename std::decay_t<decltype(s)>::value_type;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
          out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
          for (std::size_t i = 0; i < n; ++i) out.push_back(toByte(static_cast<double>(s[i])));
        }
      },
      rgb);
  return out;
}

// Writes one directory per plane, then all planes in the same order. Planes must be given with C
// running fastest, then Z, then T, because position in the list alone decides which plane is
// which.
std::vector<std::uint8_t> write16BitOmeTiff(const OmeStackRecord& r) {
  requireSize(r);
  const std::uint64_t zCount = std::max<std::uint32_t>(1, r.sizeZ);
  const std::uint64_t tCount = std::max<std::uint32_t>(1, r.sizeT);
  // A missing channel count is derived from the planes: 6 planes with Z 3 and T 1 give C 2. The
  // division rounds down, so 7 planes also give 2 and are then refused, as 6 are expected.
  const std::uint64_t cCount =
      r.sizeC ? std::max<std::uint32_t>(1, *r.sizeC) : std::max<std::uint64_t>(1, r.planes.size() / (zCount * tCount));
  const std::uint64_t planeCount = cCount * zCount * tCount;
  if (planeCount != r.planes.size()) {
    throw Failure("OME-TIFF 16-bit plane count mismatch: expected " + std::to_string(planeCount) + " (C=" +
                  std::to_string(cCount) + ",Z=" + std::to_string(zCount) + ",T=" + std::to_string(tCount) +
                  "), got " + std::to_string(r.planes.size()));
  }
  const std::uint64_t pixels = std::uint64_t{r.width} * r.height;
  for (std::size_t i = 0; i < r.planes.size(); ++i) {
    const std::size_t given = std::visit([](const auto& s) { return s.size(); }, r.planes[i]);
    if (given < pixels) {
      throw Failure("OME-TIFF 16-bit plane[" + std::to_string(i) + "] too short: expected " + std::to_string(pixels) +
                    ", got " + std::to_string(given));
    }
  }

  const OmeValueScale& scale = r.valueScale;
  double adcMin = 0;
  // The default 0 to 1 is the range of the unit scale; the other two kinds replace it below.
  double adcMax = 1;
  if (scale.kind == OmeValueScale::Kind::uint16) adcMax = 65535;
  if (scale.kind == OmeValueScale::Kind::range) {
    adcMin = scale.min;
    adcMax = scale.max;
  }

  const OmePixelSize size = omePixelSize(r);
  const std::uint32_t xRes = resolutionNumerator(size.x);
  const std::uint32_t yRes = resolutionNumerator(size.y);

  std::string xml = xmlHead(r, true);
  xml += "    <Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint16\"" + attr("SizeX", std::to_string(r.width)) +
         attr("SizeY", std::to_string(r.height)) + attr("SizeZ", std::to_string(zCount)) +
         attr("SizeC", std::to_string(cCount)) + attr("SizeT", std::to_string(tCount)) +
         physicalSizeAttributes(r, size) + " Interleaved=\"false\" BigEndian=\"false\">\n";
  for (std::uint64_t c = 0; c < cCount; ++c) {
    // The channel list may be shorter than the channel count: missing ones get a null pointer and
    // the name Ch1, Ch2 and so on. Entries beyond the count are not used.
    const OmeChannel* ch = c < r.channels.size() ? &r.channels[c] : nullptr;
    xml += "      <Channel ID=\"Channel:0:" + std::to_string(c) + "\"" +
           attr("Name", ch && ch->name ? *ch->name : "Ch" + std::to_string(c + 1)) + " SamplesPerPixel=\"1\"";
    if (ch && ch->fluor) xml += attr("Fluor", *ch->fluor);
    if (ch && finite(ch->excitationWavelengthNm)) {
      xml += attr("ExcitationWavelength", numberText(roundHalfUp(*ch->excitationWavelengthNm))) +
             " ExcitationWavelengthUnit=\"nm\"";
    }
    if (ch && finite(ch->emissionWavelengthNm)) {
      xml += attr("EmissionWavelength", numberText(roundHalfUp(*ch->emissionWavelengthNm))) +
             " EmissionWavelengthUnit=\"nm\"";
    }
    if (ch && ch->color) xml += attr("Color", std::to_string(*ch->color));
    xml += "/>\n";
  }
  for (std::uint64_t i = 0; i < planeCount; ++i) {
    // Splits the plane index into coordinates. With C 2 and Z 3, plane 3 is C 1, Z 1, T 0 and
    // plane 4 is C 0, Z 2, T 0.
    const std::uint64_t c = i % cCount;
    const std::uint64_t z = (i / cCount) % zCount;
    const std::uint64_t t = i / (cCount * zCount);
    xml += "      <TiffData FirstC=\"" + std::to_string(c) + "\" FirstZ=\"" + std::to_string(z) + "\" FirstT=\"" +
           std::to_string(t) + "\" IFD=\"" + std::to_string(i) + "\" PlaneCount=\"1\"/>\n";
  }
  xml += xmlTail(r, 16, adcMin, adcMax);
  const std::string software = omeSoftwareTag(r.software);

  const std::uint64_t planeBytes = pixels * 2;
  // The first directory has 16 entries and takes 2 + 192 + 4 = 198 bytes; the others have 14 and
  // take 174. Six planes give 8 + 198 + 870 = 1076. A change to the entries below must be repeated
  // in these numbers.
  const std::uint64_t resolutionAt = 8 + 198 + 174 * (planeCount - 1);
  const std::uint64_t descriptionAt = resolutionAt + 16;
  const std::uint64_t softwareAt = descriptionAt + paddedLength(xml);
  const std::uint64_t firstPlaneAt = softwareAt + paddedLength(software);
  requireFits(firstPlaneAt + planeBytes * planeCount);

  const auto at32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(firstPlaneAt + planeBytes * planeCount));
  appendText(out, "II");
  appendU16LE(out, 42);
  appendU32LE(out, 8);
  for (std::uint64_t i = 0; i < planeCount; ++i) {
    const bool first = i == 0;
    std::vector<IfdEntry> entries = {{256, kLong, 1, r.width},
                                     {257, kLong, 1, r.height},
                                     {258, kShort, 1, 16},
                                     {259, kShort, 1, 1},
                                     {262, kShort, 1, 1}};
    // Inserted here and not at the end, because 270 has to lie between 262 and 273; the software
    // entry below is placed for the same reason.
    if (first) entries.push_back({270, kAscii, at32(xml.size() + 1), at32(descriptionAt)});
    entries.insert(entries.end(), {{273, kLong, 1, at32(firstPlaneAt + planeBytes * i)},
                                   {277, kShort, 1, 1},
                                   {278, kLong, 1, r.height},
                                   {279, kLong, 1, at32(planeBytes)},
                                   {282, kRational, 1, at32(resolutionAt)},
                                   {283, kRational, 1, at32(resolutionAt + 8)},
                                   {284, kShort, 1, 1},
                                   {296, kShort, 1, 3}});
    if (first) entries.push_back({305, kAscii, at32(software.size() + 1), at32(softwareAt)});
    entries.push_back({339, kShort, 1, 1});
    const bool last = i + 1 == planeCount;
    // out.size() is read before appendIfd adds anything, so it is the start of this directory, and
    // the sum is the start of the next. The last link is 0.
    appendIfd(out, entries, last ? 0 : at32(out.size() + 2 + entries.size() * 12 + 4));
  }
  if (out.size() != resolutionAt) throw InternalFault("16-bit OME-TIFF layout drifted");
  appendU32LE(out, xRes);
  appendU32LE(out, 100);
  appendU32LE(out, yRes);
  appendU32LE(out, 100);
  appendPaddedText(out, xml);
  appendPaddedText(out, software);

  // Keeps an empty range from dividing by zero. With min and max both 5, the value 5 maps to 0 and
  // anything clearly larger clamps to 65535.
  const double denominator = std::max(1e-12, scale.max - scale.min);
  const auto sample = [&](double v) -> std::uint16_t {
    // Zero replaces the input, not the result, so it still passes through the scale: in the range
    // -1 to 1, NaN ends up as 32768.
    if (!std::isfinite(v)) v = 0;
    double mapped = v;
    if (scale.kind == OmeValueScale::Kind::unit) mapped = v * 65535;
    if (scale.kind == OmeValueScale::Kind::range) mapped = (v - scale.min) / denominator * 65535;
    return static_cast<std::uint16_t>(std::clamp(roundHalfUp(mapped), 0.0, 65535.0));
  };
  const auto n = static_cast<std::size_t>(pixels);
  for (const OmePlane& plane : r.planes) {
    std::visit(
        [&](const auto& s) {
          using T = typename std::decay_t<decltype(s)>::value_type;
          // The straight copy needs all three conditions: 16-bit input, a little-endian host and
          // the uint16 scale. With another scale, 16-bit input still has to be mapped, so it falls
          // through to the loop.
          if constexpr (std::is_same_v<T, std::uint16_t> && std::endian::native == std::endian::little) {
            if (scale.kind == OmeValueScale::Kind::uint16) {
              // Already samples in the file's byte order: copied straight.
              const std::size_t at = out.size();
              out.resize(at + n * 2);
              std::memcpy(out.data() + at, s.data(), n * 2);
              return;
            }
          }
          // The general path writes low byte first on hosts of either byte order. Like the copy,
          // it takes n samples and ignores any extra, which keeps the next plane at its predicted
          // offset.
          for (std::size_t k = 0; k < n; ++k) appendU16LE(out, sample(static_cast<double>(s[k])));
        },
        plane);
  }
  return out;
}

}  // namespace tsy
