// Reads back the structure and provenance of a TIFF (either byte order): sizes, OME-XML fields,
// the Software tag, the first 8-bit strip and one 16-bit plane per directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tsy {

// What verification and the measured track learn from a TIFF file.
struct TiffReadRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitsPerSample = 0;
  std::uint32_t samplesPerPixel = 0;
  std::uint32_t sizeC = 0;
  std::uint32_t sizeZ = 1;
  std::uint32_t sizeT = 1;
  std::uint32_t ifdCount = 0;
  std::string omeXml;  // the first directory's image description
  std::string softwareTag;
  std::string deviceSn;
  std::string vendor;
  std::string model;
  std::optional<double> physicalSizeUmX;
  std::optional<double> physicalSizeUmY;
  double physicalSizeUmZ = 0;
  std::vector<std::string> channelNames;
  double adcMin = 0;
  double adcMax = 1;
  std::string dataOrigin;
  std::string seedCode;
  std::string checkCode;
  std::vector<std::uint8_t> rgb8;                  // first strip of an 8-bit image
  std::vector<std::vector<std::uint16_t>> planes16;  // first strip of every 16-bit directory
};

TiffReadRecord readTiff(std::span<const std::uint8_t> bytes);

}  // namespace tsy
