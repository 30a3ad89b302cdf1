#include "render/codec/tiff_decoder.h"

#include <algorithm>
#include <string>

#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "render/codec/image_decoder.h"
#include "render/codec/tiff_structure.h"
#include "render/codec/zlib_stream.h"

namespace tsy {

namespace {

const std::string kStripOutOfBounds = "TIFF 数据条带越界";
const std::string kIncomplete = "TIFF 像素数据不完整：数据条带比图像尺寸短，文件可能被截断";
const std::string kCorruptDeflate = "TIFF 的 Deflate 数据已损坏，无法解压";
// Deflate cannot shrink data by more than about 1032:1; fewer compressed bytes cannot fill the image.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::string bitDepthMessage(std::uint32_t bits) {
  return "TIFF 位深为 " + std::to_string(bits) + "-bit，目前支持 8-bit 与 16-bit 科学灰度/RGB TIFF";
}

struct StripLayout {
  const ByteReader& in;
  const TiffEntry& offsets;
  const TiffEntry* byteCounts;

  std::uint32_t count() const { return offsets.count; }

  // The bytes of strip i; a missing byte count means the rest of the file.
  std::span<const std::uint8_t> strip(std::uint32_t i) const {
    const auto offset = tiffNumber(in, offsets, i);
    if (!offset) throw Failure(kStripOutOfBounds);
    const auto at = static_cast<std::uint64_t>(*offset);
    if (at > in.size()) throw Failure(kStripOutOfBounds);
    std::uint64_t length = in.size() - at;
    if (byteCounts != nullptr && i < byteCounts->count) {
      const auto count = tiffNumber(in, *byteCounts, i);
      if (!count) throw Failure(kStripOutOfBounds);
      length = static_cast<std::uint64_t>(*count);
    }
    if (!in.has(at, length)) throw Failure(kStripOutOfBounds);
    return in.slice(at, length);
  }
};

}  // namespace

std::optional<BaselineTiffImage> decodeBaselineTiff(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16) return std::nullopt;
  const bool little = bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0x2A && bytes[3] == 0x00;
  const bool big = bytes[0] == 0x4D && bytes[1] == 0x4D && bytes[2] == 0x00 && bytes[3] == 0x2A;
  if (!little && !big) return std::nullopt;
  const ByteReader in(bytes, big, kStripOutOfBounds);
  const std::uint32_t first = in.u32(4);
  if (first < 8 || !in.has(first, 2)) throw Failure("TIFF 文件头损坏：第一个图像目录（IFD）不在文件范围内");
  const TiffDirectory dir = readTiffDirectory(in, first);

  const auto number = [&](std::uint16_t tag, std::uint32_t index = 0) -> std::optional<double> {
    const TiffEntry* e = dir.find(tag);
    return e ? tiffNumber(in, *e, index) : std::nullopt;
  };
  const auto whole = [&](std::uint16_t tag, std::uint32_t fallback) -> std::uint64_t {
    const auto v = number(tag);
    return v ? static_cast<std::uint64_t>(*v) : fallback;
  };

  const std::uint64_t width = whole(256, 0);
  const std::uint64_t height = whole(257, 0);
  const TiffEntry* offsets = dir.find(273);
  if (width == 0 || height == 0 || offsets == nullptr || offsets->count == 0) return std::nullopt;

  const TiffEntry* bitsEntry = dir.find(258);
  const std::uint64_t bits = whole(258, 1);
  if (bits != 8 && bits != 16) throw Failure(bitDepthMessage(static_cast<std::uint32_t>(bits)));
  for (std::uint32_t i = 1; bitsEntry != nullptr && i < bitsEntry->count && i < 16; ++i) {
    const auto other = tiffNumber(in, *bitsEntry, i);
    if (other && *other != static_cast<double>(bits)) throw Failure(bitDepthMessage(static_cast<std::uint32_t>(*other)));
  }
  const std::uint64_t compression = whole(259, 1);
  if (compression != 1 && compression != 8 && compression != 32946) {
    throw Failure("压缩格式暂仅支持无压缩或 Deflate 科学 TIFF；LZW TIFF 请另存为无压缩 TIFF 或 16-bit PNG");
  }

  // What the steps below cannot turn into correct pixels is refused rather than guessed.
  const std::uint64_t sampleFormat = whole(339, 1);
  if (sampleFormat == 2) throw Failure("有符号整数 TIFF 暂不支持；请另存为无符号 8-bit 或 16-bit TIFF");
  if (sampleFormat == 3) throw Failure("浮点 TIFF 暂不支持；请另存为 8-bit 或 16-bit 整数 TIFF");
  const std::uint64_t samples = whole(277, 1);
  if (samples < 1 || samples > 4) {
    throw Failure("TIFF 每个像素有 " + std::to_string(samples) + " 个采样，目前支持 1–4 个（灰度或 RGB，可带 alpha）");
  }
  const bool colour = samples >= 3;
  const std::uint64_t photometric = whole(262, colour ? 2 : 1);
  if (photometric == 3) throw Failure("调色板（索引色）TIFF 暂不支持；请另存为灰度或 RGB TIFF");
  if (photometric > 2 || (photometric == 2) != colour) {
    throw Failure("TIFF 颜色模式（PhotometricInterpretation=" + std::to_string(photometric) + "，每像素 " +
                  std::to_string(samples) + " 个采样）暂不支持；请另存为灰度或 RGB TIFF");
  }
  if (samples > 1 && whole(284, 1) == 2) {
    throw Failure("TIFF 的颜色通道分平面存放（PlanarConfiguration=2），暂不支持；请另存为通道交错存放的 TIFF");
  }
  const std::uint64_t predictor = whole(317, 1);
  if (predictor != 1 && predictor != 2) {
    throw Failure("TIFF 预测器（Predictor=" + std::to_string(predictor) + "）暂不支持；请另存为无预测器的 TIFF");
  }
  requireImageWithinLimit(width, height);

  const std::uint64_t bytesPerSample = bits / 8;
  const std::uint64_t rowBytes = width * samples * bytesPerSample;
  const std::uint64_t total = rowBytes * height;
  // Without RowsPerStrip the strips are simply concatenated; with it each strip must fill its rows.
  const auto rowsPerStrip = number(278);
  const bool stripRows = rowsPerStrip && *rowsPerStrip >= 1 && *rowsPerStrip < static_cast<double>(height);
  const std::uint64_t stripBytes = stripRows ? static_cast<std::uint64_t>(*rowsPerStrip) * rowBytes : total;

  const StripLayout layout{in, *offsets, dir.find(279)};
  const bool deflated = compression != 1;
  // Before allocating: the strips must be inside the file and able to hold the image.
  std::uint64_t available = 0;
  const std::uint64_t enough = deflated ? (total + kMaxDeflateRatio - 1) / kMaxDeflateRatio : total;
  for (std::uint32_t i = 0; i < layout.count() && available < enough; ++i) available += layout.strip(i).size();
  if (available < enough) throw Failure(kIncomplete);

  std::vector<std::uint8_t> data(static_cast<std::size_t>(total));
  std::uint64_t filled = 0;
  for (std::uint32_t i = 0; i < layout.count() && filled < total; ++i) {
    const auto strip = layout.strip(i);
    const std::uint64_t want = std::min(stripBytes, total - filled);
    const auto target = std::span(data).subspan(static_cast<std::size_t>(filled), static_cast<std::size_t>(want));
    std::uint64_t got = 0;
    if (deflated) {
      got = inflateInto(strip, target, kCorruptDeflate);
    } else {
      got = std::min<std::uint64_t>(strip.size(), want);
      std::copy_n(strip.begin(), static_cast<std::size_t>(got), target.begin());
    }
    if (stripRows && got < want) throw Failure(kIncomplete);
    filled += got;
  }
  if (filled < total) throw Failure(kIncomplete);

  const bool bigSamples = big;
  const auto sampleAt = [&](std::size_t index) -> std::uint32_t {
    if (bytesPerSample == 1) return data[index];
    const std::uint8_t* p = data.data() + index * 2;
    return bigSamples ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
  };
  if (predictor == 2) {
    // Horizontal differencing: each sample was stored minus the same sample of the pixel to its left.
    const std::size_t rowSamples = static_cast<std::size_t>(width * samples);
    for (std::size_t y = 0; y < height; ++y) {
      const std::size_t row = y * rowSamples;
      for (std::size_t i = static_cast<std::size_t>(samples); i < rowSamples; ++i) {
        const std::uint32_t sum = sampleAt(row + i) + sampleAt(row + i - static_cast<std::size_t>(samples));
        if (bytesPerSample == 1) {
          data[row + i] = static_cast<std::uint8_t>(sum);
        } else {
          std::uint8_t* p = data.data() + (row + i) * 2;
          p[bigSamples ? 0 : 1] = static_cast<std::uint8_t>(sum >> 8);
          p[bigSamples ? 1 : 0] = static_cast<std::uint8_t>(sum);
        }
      }
    }
  }

  BaselineTiffImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.bitDepth = static_cast<std::uint32_t>(bits);
  image.channels = static_cast<std::uint32_t>(samples);
  const std::size_t pixels = static_cast<std::size_t>(width * height);
  image.rgba.resize(pixels * 4);
  image.grey.resize(pixels);
  const double full = bits == 8 ? 255.0 : 65535.0;
  const auto toByte = [](double v) { return static_cast<std::uint8_t>(roundHalfUp(v * 255)); };
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::size_t s = p * static_cast<std::size_t>(samples);
    std::uint8_t* out = image.rgba.data() + p * 4;
    if (!colour) {
      double g = sampleAt(s) / full;
      if (photometric == 0) g = 1 - g;
      image.grey[p] = static_cast<float>(g);
      out[0] = out[1] = out[2] = toByte(g);
    } else {
      const double r = sampleAt(s) / full;
      const double g = sampleAt(s + 1) / full;
      const double b = sampleAt(s + 2) / full;
      image.grey[p] = static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b);
      out[0] = toByte(r);
      out[1] = toByte(g);
      out[2] = toByte(b);
    }
    out[3] = 255;
  }

  const auto resolution = number(282);
  if (resolution && *resolution > 0) {
    const double dpi = whole(296, 2) == 3 ? roundHalfUp(*resolution * 2.54) : roundHalfUp(*resolution);
    if (dpi >= 1 && dpi <= 4294967295.0) image.dpi = static_cast<std::uint32_t>(dpi);
  }
  return image;
}

}  // namespace tsy
