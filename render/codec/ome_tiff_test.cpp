/*
 * Exercises the two OME-TIFF writers, the pixel-size calculation and the TIFF reader, mostly with
 * small images built in memory. Some tests read raw bytes at known offsets, which pins the layout
 * without relying on the reader; others pass the written bytes through readTiff and compare
 * fields, pixels and exact XML fragments. A Python script adds an independent opinion through
 * tifffile. The record and stack helpers build shared input, and messageOf turns a refused input
 * into text so that error wording is compared too. A change to layout, XML spelling or messages in
 * the writer therefore needs a matching change here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "engine/base/failure.h"
#include "engine/provenance/marks.h"
#include "render/codec/ome_tiff_writer.h"
#include "render/codec/test_support.h"
#include "render/codec/tiff_reader.h"

namespace tsy {
namespace {

using test_support::TempDir;

// Turns a Failure thrown by f into its text and a normal return into a fixed string, so one
// comparison catches both a wrong message and a missing error. An exception unrelated to Failure
// is not caught and fails the calling test.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// Reads little-endian whatever the host's byte order. There is no bounds check, so the caller must
// keep at + 1 inside the buffer.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each byte is widened before its shift; a uint8_t would otherwise promote to signed int, where
  // a high byte shifted by 24 can reach the sign bit.
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
// Value field of the entry with this tag in the IFD at offset.
std::uint32_t entryValue(const std::vector<std::uint8_t>& b, std::size_t ifd, std::uint16_t tag) {
  // Entries are 12 bytes long after a two-byte count, with the value at byte 8 of the entry: for
  // ifd 8, entry 2 has its value at 8 + 2 + 24 + 8 = 42. The result is the raw four-byte field, so
  // callers mask a single SHORT with 0xFFFF and use larger data as an offset.
  for (std::size_t i = 0, n = u16(b, ifd); i < n; ++i) {
    if (u16(b, ifd + 2 + i * 12) == tag) return u32(b, ifd + 2 + i * 12 + 8);
  }
  // Records a failure without stopping the test; the zero returned then goes into the caller's own
  // comparison.
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

// The ampersand and the quotes in vendor and model force XML escaping, and the unset Y size lets
// tests see it follow X.
OmeImageRecord record(std::uint32_t w, std::uint32_t h) {
  OmeImageRecord r;
  r.width = w;
  r.height = h;
  r.physicalSizeUmX = 0.5;
  r.vendor = "Acme & Sons";
  r.model = "Scope \"X\"";
  r.software = "AcmeView 3.1";
  r.seedCode = "QP-2026-7F3A";
  r.checkCode = "7K2M-Q9XA";
  return r;
}

// Runs check_ome_tiff.py (tifffile) on the bytes; "ok" when tifffile agrees.
std::string tifffileVerdict(const std::vector<std::uint8_t>& bytes, const std::string& args) {
  const std::string python = "/usr/bin/python3";
  // A missing interpreter comes back as text, so a comparison with "ok" fails visibly instead of
  // the check being skipped.
  if (!std::filesystem::exists(python)) return "missing " + python;
  const TempDir dir("ome_tiff");
  const auto file = dir.write("check.ome.tif", bytes);
  const auto result = test_support::runCommand(python + " " + (codec_test::sourceDir() / "check_ome_tiff.py").string() +
                                               " " + file.string() + " " + args);
  // Drops trailing newlines. If the output is empty or only newlines, find_last_not_of gives npos,
  // npos + 1 wraps to 0, and the verdict is an empty string.
  return result.output.substr(0, result.output.find_last_not_of('\n') + 1);
}

TEST(RgbOmeTiff, LayoutMatchesTheFixedOffsets) {
  // 4 x 3 pixels of three samples make 36 bytes, numbered 1 to 36 so that shifted or reordered
  // pixels show up.
  std::vector<std::uint8_t> rgb(4 * 3 * 3);
  std::iota(rgb.begin(), rgb.end(), 1);
  const auto tif = writeRgbOmeTiff(record(4, 3), std::span<const std::uint8_t>(rgb));
  EXPECT_EQ(std::string(tif.begin(), tif.begin() + 2), "II");
  EXPECT_EQ(u16(tif, 2), 42);
  EXPECT_EQ(u32(tif, 4), 8u);
  EXPECT_EQ(u16(tif, 8), 15);
  // Eight header bytes, the two-byte count and 15 entries of 12 bytes put this link field at 190.
  // It ends at 194, where the bit depths checked next begin.
  EXPECT_EQ(u32(tif, 8 + 2 + 15 * 12), 0u);  // no next IFD
  EXPECT_EQ(entryValue(tif, 8, 258), 194u);
  // Three 16-bit depths fill bytes 194 to 199; the zero at 200 is filler that brings the
  // resolution values to 202.
  EXPECT_EQ((std::vector<std::uint16_t>{u16(tif, 194), u16(tif, 196), u16(tif, 198), u16(tif, 200)}),
            (std::vector<std::uint16_t>{8, 8, 8, 0}));
  EXPECT_EQ(entryValue(tif, 8, 282), 202u);
  EXPECT_EQ(u32(tif, 202), 2000000u);  // 0.5 µm per pixel: 20,000 pixels per cm
  EXPECT_EQ(u32(tif, 206), 100u);
  EXPECT_EQ(u32(tif, 210), 2000000u);
  EXPECT_EQ(entryValue(tif, 8, 270), 218u);
  EXPECT_EQ(std::string(tif.begin() + 218, tif.begin() + 223), "<?xml");
  // The unit is a SHORT in the low half of the field, hence the mask; 3 means centimetre, which
  // the numerators above assume.
  EXPECT_EQ(entryValue(tif, 8, 296) & 0xFFFF, 3u);
  const std::uint32_t pixelsAt = entryValue(tif, 8, 273);
  // Both texts in front of the pixels are padded to even lengths, so this offset is even however
  // long they are.
  EXPECT_EQ(pixelsAt % 2, 0u);
  EXPECT_EQ(entryValue(tif, 8, 279), 36u);
  // The pixels are the last thing in the file, with no bytes after them.
  EXPECT_EQ(pixelsAt + 36, tif.size());
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), tif.begin() + pixelsAt));
  const std::uint32_t softwareAt = entryValue(tif, 8, 305);
  const std::string software = "Tessaly simulator (SIMULATED) | AcmeView 3.1 | " + std::string(marks::kSentinelSerial);
  // The pointer constructor stops at the first zero byte, so this also checks that the text is
  // terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tif.data() + softwareAt)), software);
}

TEST(RgbOmeTiff, OmeXmlAndProvenanceReadBack) {
  std::vector<std::uint8_t> rgb(5 * 2 * 3, 7);
  auto r = record(5, 2);
  // Y stays unset, so the 0.5 expected for it below has to come from X.
  r.physicalSizeUmZ = 2;
  const TiffReadRecord back = readTiff(writeRgbOmeTiff(r, std::span<const std::uint8_t>(rgb)));
  const std::string serial(marks::kSentinelSerial);
  EXPECT_EQ(back.width, 5u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.bitsPerSample, 8u);
  EXPECT_EQ(back.samplesPerPixel, 3u);
  // There are three samples but one channel name below, because the XML describes RGB as a single
  // channel with three samples per pixel.
  EXPECT_EQ(back.sizeC, 3u);
  EXPECT_EQ(back.ifdCount, 1u);
  EXPECT_EQ(back.vendor, "Acme & Sons");
  EXPECT_EQ(back.model, "Scope \"X\"");
  EXPECT_EQ(back.deviceSn, serial);
  EXPECT_EQ(back.physicalSizeUmX, 0.5);
  EXPECT_EQ(back.physicalSizeUmY, 0.5);
  EXPECT_EQ(back.physicalSizeUmZ, 2);
  EXPECT_EQ(back.channelNames, (std::vector<std::string>{"RGB Brightfield"}));
  EXPECT_EQ(back.adcMin, 0);
  // The RGB writer records the range 0 to 1, the scale of float input, even when it is given
  // bytes.
  EXPECT_EQ(back.adcMax, 1);
  EXPECT_EQ(back.dataOrigin, "simulated");
  EXPECT_EQ(back.seedCode, "QP-2026-7F3A");
  EXPECT_EQ(back.checkCode, "7K2M-Q9XA");
  EXPECT_EQ(back.rgb8, rgb);
  const std::string& xml = back.omeXml;
  // Exact fragments pin attribute order, escaping and number formatting, which the parsed fields
  // alone would not show: X and Y print five decimals, Z prints four.
  for (const std::string& expected : std::vector<std::string>{
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n  <Instrument ID=\"Instrument:0\">\n",
        "    <Microscope Manufacturer=\"Acme &amp; Sons\" Model=\"Scope &quot;X&quot;\" SerialNumber=\"" + serial +
            "\"/>\n",
        "  <Image ID=\"Image:0\" Name=\"SIM_QP-2026-7F3A\">\n    <Description>" + std::string(marks::kStatementZh) +
            " | device_sn=" + serial + " | seed=QP-2026-7F3A | check=7K2M-Q9XA</Description>\n",
        " SizeZ=\"1\" SizeC=\"3\" SizeT=\"1\" PhysicalSizeX=\"0.50000\" PhysicalSizeXUnit=\"µm\" "
        "PhysicalSizeY=\"0.50000\" PhysicalSizeYUnit=\"µm\" PhysicalSizeZ=\"2.0000\" PhysicalSizeZUnit=\"µm\" "
        "Interleaved=\"true\" BigEndian=\"false\">\n",
        "<Value>data_origin=simulated; device_sn=" + serial +
            "; vendor=Acme &amp; Sons; model=Scope &quot;X&quot;; software=AcmeView 3.1; seed=QP-2026-7F3A; "
            "check=7K2M-Q9XA; bit_depth=8; adc_min=0; adc_max=1</Value>",
        "</OME>"}) {
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n---\n" << xml;
  }
  EXPECT_EQ(back.softwareTag.find("Tessaly simulator (SIMULATED) | "), 0u);
}

TEST(RgbOmeTiff, FloatPixelsRoundAndClamp) {
  // Scaled by 255 and rounded half up, 0.2 gives 51 and 0.5 gives 127.5, hence 128. Finite values
  // outside 0 to 1 clamp, but NaN and both infinities become 0, so INFINITY does not end up as
  // 255.
  const std::vector<float> rgb = {-0.5f, 0, 0.2f, 0.5f, 1, 2, NAN, INFINITY, -INFINITY};
  const auto back = readTiff(writeRgbOmeTiff(record(3, 1), std::span<const float>(rgb)));
  EXPECT_EQ(back.rgb8, (std::vector<std::uint8_t>{0, 0, 51, 128, 255, 255, 0, 0, 0}));
  EXPECT_EQ(messageOf([&] { writeRgbOmeTiff(record(3, 2), std::span<const float>(rgb)); }),
            "OME-TIFF RGB buffer too short: expected 18, got 9");
}

TEST(RgbOmeTiff, TifffileOpensItAsOme) {
  std::vector<std::uint8_t> rgb(4 * 3 * 3);
  std::iota(rgb.begin(), rgb.end(), 0);  // sum 630
  EXPECT_EQ(tifffileVerdict(writeRgbOmeTiff(record(4, 3), std::span<const std::uint8_t>(rgb)),
                            "YXS 3,4,3 uint8 20000 20000 630"),
            "ok");
}

// The record holds spans over the caller's vectors, not copies, so planes must outlive every use
// of the result. Passing a temporary works only if the write happens in the same full expression.
OmeStackRecord stack(std::uint32_t c, std::uint32_t z, const std::vector<std::vector<std::uint16_t>>& planes) {
  OmeStackRecord r;
  // Assigns just the base part; the stack's own members keep their defaults until they are set
  // below.
  static_cast<OmeImageRecord&>(r) = record(3, 2);
  r.physicalSizeUmX = 0.25;
  r.physicalSizeUmY = 0.4;
  r.sizeC = c;
  r.sizeZ = z;
  r.valueScale.kind = OmeValueScale::Kind::uint16;
  for (const auto& p : planes) r.planes.emplace_back(std::span<const std::uint16_t>(p));
  return r;
}

TEST(StackOmeTiff, SixPlanesInXyczOrder) {
  std::vector<std::vector<std::uint16_t>> planes;
  // Each plane holds one constant, 1000 * i + 1, so a plane stored in the wrong place is
  // recognised by its value.
  for (std::uint16_t i = 0; i < 6; ++i) planes.push_back(std::vector<std::uint16_t>(6, static_cast<std::uint16_t>(1000 * i + 1)));
  auto r = stack(2, 3, planes);
  r.detectorModel = "CoolCam";
  // The empty second channel exercises the fallback name Ch2 and the omission of optional
  // attributes. The wavelengths show half-up rounding: 358.4 becomes 358 and 461.5 becomes 462.
  r.channels = {{"DAPI", "DAPI", 358.4, 461.5, -16776961}, {}};
  const auto tif = write16BitOmeTiff(r);
  EXPECT_EQ(u16(tif, 8), 16);
  std::size_t ifd = 8;
  for (int i = 0; i < 6; ++i) {
    // Only the first directory carries the description and the software text, so it has two
    // entries more than the others.
    EXPECT_EQ(u16(tif, ifd), i == 0 ? 16 : 14);
    const std::uint32_t next = u32(tif, ifd + 2 + u16(tif, ifd) * 12);
    // Directories lie back to back, so each link points just past its own four bytes: the first is
    // 8 + 2 + 192 + 4 = 206. The last link is 0 and ends the chain.
    EXPECT_EQ(next, i == 5 ? 0u : ifd + 2 + u16(tif, ifd) * 12 + 4);
    EXPECT_EQ(entryValue(tif, ifd, 339) & 0xFFFF, 1u);
    ifd = next;
  }
  const TiffReadRecord back = readTiff(tif);
  EXPECT_EQ(back.ifdCount, 6u);
  EXPECT_EQ(back.sizeC, 2u);
  EXPECT_EQ(back.sizeZ, 3u);
  EXPECT_EQ(back.sizeT, 1u);
  EXPECT_EQ(back.bitsPerSample, 16u);
  EXPECT_EQ(back.planes16, planes);
  EXPECT_EQ(back.channelNames, (std::vector<std::string>{"DAPI", "Ch2"}));
  EXPECT_EQ(back.adcMax, 65535);
  EXPECT_EQ(back.physicalSizeUmX, 0.25);
  EXPECT_EQ(back.physicalSizeUmY, 0.4);
  const std::string serial(marks::kSentinelSerial);
  // The TiffData lines fix the plane order: C runs fastest, then Z, so IFD 3 holds C 1 and Z 1.
  for (const std::string& expected : std::vector<std::string>{
           "    <Detector ID=\"Detector:0\" Manufacturer=\"Acme &amp; Sons\" Model=\"CoolCam\" SerialNumber=\"" + serial +
            "\"/>\n",
        std::string("Type=\"uint16\" SizeX=\"3\" SizeY=\"2\" SizeZ=\"3\" SizeC=\"2\" SizeT=\"1\""),
        std::string("Interleaved=\"false\""),
        std::string("      <Channel ID=\"Channel:0:0\" Name=\"DAPI\" SamplesPerPixel=\"1\" Fluor=\"DAPI\" "
                    "ExcitationWavelength=\"358\" ExcitationWavelengthUnit=\"nm\" EmissionWavelength=\"462\" "
                    "EmissionWavelengthUnit=\"nm\" Color=\"-16776961\"/>\n"
                    "      <Channel ID=\"Channel:0:1\" Name=\"Ch2\" SamplesPerPixel=\"1\"/>\n"
                    "      <TiffData FirstC=\"0\" FirstZ=\"0\" FirstT=\"0\" IFD=\"0\" PlaneCount=\"1\"/>\n"
                    "      <TiffData FirstC=\"1\" FirstZ=\"0\" FirstT=\"0\" IFD=\"1\" PlaneCount=\"1\"/>\n"
                    "      <TiffData FirstC=\"0\" FirstZ=\"1\" FirstT=\"0\" IFD=\"2\" PlaneCount=\"1\"/>\n"
                    "      <TiffData FirstC=\"1\" FirstZ=\"1\" FirstT=\"0\" IFD=\"3\" PlaneCount=\"1\"/>\n"
                    "      <TiffData FirstC=\"0\" FirstZ=\"2\" FirstT=\"0\" IFD=\"4\" PlaneCount=\"1\"/>\n"
                    "      <TiffData FirstC=\"1\" FirstZ=\"2\" FirstT=\"0\" IFD=\"5\" PlaneCount=\"1\"/>\n"
                    "    </Pixels>\n"),
        std::string("bit_depth=16; adc_min=0; adc_max=65535</Value>")}) {
    EXPECT_NE(back.omeXml.find(expected), std::string::npos) << expected << "\n---\n" << back.omeXml;
  }
  // tifffile: Z, C, Y, X; 4000 and 2500 pixels per cm; sum of 6 planes x 6 pixels.
  EXPECT_EQ(tifffileVerdict(tif, "ZCYX 3,2,2,3 uint16 40000 25000 90036"), "ok");
}

TEST(StackOmeTiff, ValueScalesMapToSamples) {
  struct Case {
    OmeValueScale scale;
    std::vector<double> values;
    std::vector<std::uint16_t> samples;
    double adcMin, adcMax;
  };
  using K = OmeValueScale::Kind;
  // Half of a range maps to 32767.5 and rounds up to 32768. A non-finite value becomes 0 before
  // the scale is applied, not after: in the range 10 to 20 that lies below the minimum and gives
  // sample 0, while in the range -1 to 1 it is the middle and gives 32768.
  const std::vector<Case> cases = {
      {{K::unit, 0, 1}, {0, 0.5, 1, 1.5, -1, NAN}, {0, 32768, 65535, 65535, 0, 0}, 0, 1},
      {{K::uint16, 0, 1}, {0, 1.5, 65535.4, 70000, -3, INFINITY}, {0, 2, 65535, 65535, 0, 0}, 0, 65535},
      {{K::range, 10, 20}, {10, 15, 20, 25, 5, NAN}, {0, 32768, 65535, 65535, 0, 0}, 10, 20},
      {{K::range, -1, 1}, {-1, 0, 1, NAN, 0.5, 1}, {0, 32768, 65535, 32768, 49151, 65535}, -1, 1},
  };
  for (const Case& c : cases) {
    OmeStackRecord r = stack(1, 1, {});
    r.valueScale = c.scale;
    // Six doubles match the 3 x 2 record, and the case they belong to outlives the write.
    r.planes = {std::span<const double>(c.values)};
    const auto back = readTiff(write16BitOmeTiff(r));
    ASSERT_EQ(back.planes16.size(), 1u);
    EXPECT_EQ(back.planes16[0], c.samples) << "scale " << static_cast<int>(c.scale.kind);
    EXPECT_EQ(back.adcMin, c.adcMin);
    EXPECT_EQ(back.adcMax, c.adcMax);
  }
}

TEST(StackOmeTiff, RefusesWrongPlanesAndOversizedFiles) {
  const std::vector<std::uint16_t> six(6), five(5);
  EXPECT_EQ(messageOf([&] { write16BitOmeTiff(stack(2, 3, {six, six, six, six, six})); }),
            "OME-TIFF 16-bit plane count mismatch: expected 6 (C=2,Z=3,T=1), got 5");
  EXPECT_EQ(messageOf([&] { write16BitOmeTiff(stack(2, 1, {six, five})); }),
            "OME-TIFF 16-bit plane[1] too short: expected 6, got 5");
  auto empty = stack(1, 1, {});
  // Without a channel count the writer derives one from the planes. No planes still count as one
  // channel, hence expected 1, got 0.
  empty.sizeC.reset();
  EXPECT_EQ(messageOf([&] { write16BitOmeTiff(empty); }),
            "OME-TIFF 16-bit plane count mismatch: expected 1 (C=1,Z=1,T=1), got 0");
  // 600 planes of 2000 x 2000 samples need 4.8 GB: more than 32-bit offsets reach.
  const std::vector<std::uint16_t> big(2000 * 2000);
  OmeStackRecord huge = stack(600, 1, {});
  huge.width = huge.height = 2000;
  // All 600 spans view one 8 MB buffer, which keeps the test cheap. The refusal has to come from
  // the computed size, before the output is reserved.
  huge.planes.assign(600, std::span<const std::uint16_t>(big));
  // Searching back from position 0 can match only at the start, so this compares the prefix and
  // ignores the byte count, which varies with the text lengths.
  EXPECT_EQ(messageOf([&] { write16BitOmeTiff(huge); }).rfind("OME-TIFF too large: ", 0), 0u);
  // Below 2.33e-4 µm per pixel the resolution numerator no longer fits 32 bits.
  auto fine = record(1, 1);
  fine.physicalSizeUmX = 1e-5;
  const std::vector<std::uint8_t> px(3);
  EXPECT_EQ(messageOf([&] { writeRgbOmeTiff(fine, std::span<const std::uint8_t>(px)); }),
            "OME-TIFF pixel size 0.00001 µm is too small for a TIFF resolution");
  // 1e6 / 2.4e-4 rounds to 4166666667, still under the limit of 4294967295; the 1e-5 above would
  // need 1e11.
  fine.physicalSizeUmX = 2.4e-4;
  EXPECT_EQ(u32(writeRgbOmeTiff(fine, std::span<const std::uint8_t>(px)), 202), 4166666667u);
}

TEST(OmePixelSize, FieldOfViewAndSourceGridRescale) {
  struct Case {
    const char* name;
    std::function<void(OmeImageRecord&)> set;
    double x, y;
  };
  // All rows start from a 200 x 100 record. A field of view is divided by the pixel count, 100 /
  // 200 = 0.5, and does not carry over to the other axis. A source width of 400 at 0.5 µm spans
  // 200 µm, so 200 pixels get 1 µm each, and Y follows only if it was not given.
  const std::vector<Case> cases = {
      {"defaults", [](OmeImageRecord&) {}, 1, 1},
      {"x only", [](OmeImageRecord& r) { r.physicalSizeUmX = 0.5; }, 0.5, 0.5},
      {"x and y", [](OmeImageRecord& r) { r.physicalSizeUmX = 0.5; r.physicalSizeUmY = 0.25; }, 0.5, 0.25},
      {"zero means absent", [](OmeImageRecord& r) { r.physicalSizeUmX = 0; }, 1, 1},
      {"negative floors", [](OmeImageRecord& r) { r.physicalSizeUmX = -2; }, 1e-5, 1e-5},
      {"fov x", [](OmeImageRecord& r) { r.fovUmX = 100; }, 0.5, 1},
      {"fov both", [](OmeImageRecord& r) { r.fovUmX = 100; r.fovUmY = 50; }, 0.5, 0.5},
      {"src width, y follows", [](OmeImageRecord& r) { r.physicalSizeUmX = 0.5; r.srcWidth = 400; }, 1, 1},
      {"src width, y given",
       [](OmeImageRecord& r) { r.physicalSizeUmX = 0.5; r.physicalSizeUmY = 0.5; r.srcWidth = 400; }, 1, 0.5},
      {"src width equal", [](OmeImageRecord& r) { r.physicalSizeUmX = 0.5; r.srcWidth = 200; }, 0.5, 0.5},
      {"src height", [](OmeImageRecord& r) { r.physicalSizeUmY = 2; r.srcHeight = 50; }, 1, 1},
      {"fov wins over src", [](OmeImageRecord& r) { r.fovUmX = 20; r.srcWidth = 400; }, 0.1, 1},
  };
  for (const Case& c : cases) {
    OmeImageRecord r;
    r.width = 200;
    r.height = 100;
    c.set(r);
    const OmePixelSize size = omePixelSize(r);
    // The comparison has no tolerance, so a rearranged formula that rounds differently can fail
    // here.
    EXPECT_EQ(size.x, c.x) << c.name;
    EXPECT_EQ(size.y, c.y) << c.name;
  }
}

TEST(TiffReader, HeaderErrorsAndDamagedStructures) {
  auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string message;
  };
  // The lengths are explicit because the literals contain zero bytes. The first case is one byte
  // shorter than the 16 that pass the length check, '+' is 43 where 42 is required, and offset 4
  // points inside the eight-byte header.
  const std::vector<Case> cases = {
      {"short", bytes(std::string("II*\0\x08\0\0\0abcdefg", 15)), "TIFF file too short"},
      {"no byte order", bytes(std::string("XX*\0\x08\0\0\0abcdefgh", 16)), "Not a valid TIFF header"},
      {"bigtiff magic", bytes(std::string("II+\0\x08\0\0\0abcdefgh", 16)), "Unsupported TIFF magic version"},
      {"ifd at 4", bytes(std::string("II*\0\x04\0\0\0abcdefgh", 16)), "Invalid TIFF IFD0 offset"},
      {"ifd past end", codec_test::testInput("tiff-ifd-out-of-range.tif"), "Invalid TIFF IFD0 offset"},
      {"strip past end", codec_test::testInput("tiff-strip-out-of-bounds.tif"), "TIFF 数据条带越界"},
      {"strips shared", codec_test::testInput("tiff-shared-strips.tif"),
       "TIFF directories repeat their strips beyond the file size"},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf([&] { readTiff(c.file); }), c.message) << c.name;

  // A chain of directories that loops must end, with the repeated directory counted once.
  const auto loop = readTiff(codec_test::testInput("tiff-ifd-loop.tif"));
  EXPECT_EQ(loop.ifdCount, 1u);
  EXPECT_EQ(loop.rgb8.size(), 16u);
  const auto cut = readTiff(codec_test::testInput("tiff-truncated-ifd.tif"));  // two of nine entries left
  EXPECT_EQ(cut.width, 4u);
  EXPECT_EQ(cut.height, 4u);
  // The bit depth is among the lost entries, and the reader reports 0 instead of assuming a depth.
  EXPECT_EQ(cut.bitsPerSample, 0u);
  const auto be = readTiff(codec_test::testInput("tiff-grey16-be.tif"));
  ASSERT_EQ(be.planes16.size(), 1u);
  // Samples must come back as host numbers whatever the file's byte order.
  EXPECT_EQ(be.planes16[0], (std::vector<std::uint16_t>{7, 1007, 2007, 3007, 4007, 5007}));
  EXPECT_EQ(be.sizeC, 1u);
}

}  // namespace
}  // namespace tsy
