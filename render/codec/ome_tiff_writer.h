// Instrument-style OME-TIFF files: 8-bit RGB brightfield images and 16-bit multi-channel,
// multi-plane stacks, with the provenance in the OME-XML, the description and the Software tag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tsy {

// What both writers need besides the pixels: size, optics, instrument and provenance.
struct OmeImageRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> physicalSizeUmX;  // µm per pixel; 1 when absent
  std::optional<double> physicalSizeUmY;  // defaults to X
  std::optional<double> physicalSizeUmZ;
  std::optional<double> fovUmX;  // field of view, overrides the pixel size
  std::optional<double> fovUmY;
  std::optional<double> srcWidth;  // size of the grid the pixel size refers to
  std::optional<double> srcHeight;
  std::optional<std::string> imageName;  // "SIM_" + seed code when absent
  std::string vendor;
  std::string model;
  std::optional<std::string> detectorModel;  // 16-bit writer only
  std::string software;                      // the instrument profile's software name
  std::string seedCode;
  std::string checkCode;
};

// The 8-bit writer's pixels: 3 values per pixel, bytes or floats 0-1.
using OmeRgbPixels = std::variant<std::span<const std::uint8_t>, std::span<const float>, std::span<const double>>;

// One plane of the 16-bit writer: width x height values.
using OmePlane = std::variant<std::span<const float>, std::span<const double>, std::span<const std::uint16_t>>;

// How plane values become 16-bit samples.
struct OmeValueScale {
  enum class Kind { unit, uint16, range };
  Kind kind = Kind::unit;  // unit: 0-1; uint16: already 0-65535; range: [min, max]
  double min = 0;
  double max = 1;
};

// One channel's description in the OME-XML.
struct OmeChannel {
  std::optional<std::string> name;  // "Ch" + (c + 1) when absent
  std::optional<std::string> fluor;
  std::optional<double> excitationWavelengthNm;
  std::optional<double> emissionWavelengthNm;
  std::optional<std::int32_t> color;  // signed RGBA
};

// Input of the 16-bit writer; plane index = c + C * (z + Z * t).
struct OmeStackRecord : OmeImageRecord {
  std::vector<OmePlane> planes;
  std::optional<std::uint32_t> sizeC;  // planes / (Z * T) when absent
  std::uint32_t sizeZ = 1;
  std::uint32_t sizeT = 1;
  OmeValueScale valueScale;
  std::vector<OmeChannel> channels;
};

// µm per pixel along x and y after field-of-view and source-grid corrections.
struct OmePixelSize {
  double x;
  double y;
};
OmePixelSize omePixelSize(const OmeImageRecord& record);

// The Software tag text of every simulated TIFF.
std::string omeSoftwareTag(const std::string& profileSoftware);

std::vector<std::uint8_t> writeRgbOmeTiff(const OmeImageRecord& record, const OmeRgbPixels& rgb);
std::vector<std::uint8_t> write16BitOmeTiff(const OmeStackRecord& record);

}  // namespace tsy
