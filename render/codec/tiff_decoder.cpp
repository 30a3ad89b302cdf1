/*
 * Decodes strip-based grey or RGB TIFFs, uncompressed or Deflate, into rows of grey floats and RGB
 * bytes. The tags are read and checked first, then the strips are measured against the image size,
 * and after that the sink gets one begin call followed by the rows from top to bottom. Strip bytes
 * collect in a single row buffer, which RowConverter turns into samples each time it is full. An
 * empty result means the input is not a TIFF or lists no size or strips; a TIFF that cannot be
 * decoded throws Failure. decodeBaselineTiff runs the same path with a sink that gathers the whole
 * image.
 */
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

// Holds references to the reader and the directory entries, so it must not outlive them.
// byteCounts is null when the file has no such tag.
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
    // Has to come before the subtraction below, which is unsigned and would wrap to a huge length
    // for an offset past the end.
    if (at > in.size()) throw Failure(kStripOutOfBounds);
    std::uint64_t length = in.size() - at;
    // A list of counts shorter than the list of offsets is treated like a missing one for the
    // strips it leaves out.
    if (byteCounts != nullptr && i < byteCounts->count) {
      const auto count = tiffNumber(in, *byteCounts, i);
      if (!count) throw Failure(kStripOutOfBounds);
      length = static_cast<std::uint64_t>(*count);
    }
    if (!in.has(at, length)) throw Failure(kStripOutOfBounds);
    return in.slice(at, length);
  }
};

// Turns one row of stored samples into grey values and RGB bytes: horizontal differencing
// undone, grey at full precision (luminance for colour), bytes rounded from the same values.
class RowConverter {
 public:
  RowConverter(std::size_t width, std::size_t samples, std::uint32_t bits, bool bigEndian, bool differenced,
               bool minIsWhite)
      : grey(width), rgb(width * 3), width_(width), samples_(samples), wide_(bits == 16), big_(bigEndian),
        differenced_(differenced) {
    // Every sample value maps to the same fraction and byte, so both are tabled once.
    const std::size_t levels = wide_ ? 65536 : 256;
    // Dividing by the highest level maps it to exactly 1. A 16-bit 32768 becomes 0.500008, times
    // 255 is 127.502, and the byte is 128.
    const double full = static_cast<double>(levels - 1);
    fraction_.resize(levels);
    bytes_.resize(levels);
    for (std::size_t v = 0; v < levels; ++v) {
      double f = static_cast<double>(v) / full;
      if (samples < 3 && minIsWhite) f = 1 - f;
      fraction_[v] = f;
      bytes_[v] = static_cast<std::uint8_t>(roundHalfUp(f * 255));
    }
  }

  // Both buffers are overwritten by the next call of row, so whoever receives them must copy what
  // it wants to keep.
  std::vector<float> grey;
  std::vector<std::uint8_t> rgb;

  void row(std::span<std::uint8_t> raw) {
    const std::size_t count = width_ * samples_;
    samples_of_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (!wide_) {
        samples_of_[i] = raw[i];
      } else {
        const std::uint8_t* p = raw.data() + i * 2;
        // Byte order is resolved before the differences are undone, because those were taken
        // between whole 16-bit values, not between bytes.
        samples_of_[i] = big_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
      }
    }
    if (differenced_) {
      // Each sample was stored minus the same sample of the pixel to its left, modulo the depth.
      const std::uint32_t mask = wide_ ? 0xFFFF : 0xFF;
      // Runs left to right because each sum needs its left neighbour already restored; the first
      // pixel is stored as it is. With 8 bits, 250 followed by a difference of 10 gives 260 & 0xFF
      // = 4.
      for (std::size_t i = samples_; i < count; ++i) {
        samples_of_[i] = static_cast<std::uint16_t>((samples_of_[i] + samples_of_[i - samples_]) & mask);
      }
    }
    for (std::size_t p = 0; p < width_; ++p) {
      const std::uint16_t* s = samples_of_.data() + p * samples_;
      std::uint8_t* out = rgb.data() + p * 3;
      // A second sample beside grey, or a fourth beside RGB, is skipped by the stride and does not
      // reach the output.
      if (samples_ < 3) {
        grey[p] = static_cast<float>(fraction_[s[0]]);
        out[0] = out[1] = out[2] = bytes_[s[0]];
      } else {
        // The weights add up to 1, so white stays at 1 and pure red gives 0.2126.
        grey[p] = static_cast<float>(0.2126 * fraction_[s[0]] + 0.7152 * fraction_[s[1]] + 0.0722 * fraction_[s[2]]);
        out[0] = bytes_[s[0]];
        out[1] = bytes_[s[1]];
        out[2] = bytes_[s[2]];
      }
    }
  }

 private:
  std::size_t width_;
  std::size_t samples_;
  bool wide_;
  bool big_;
  bool differenced_;
  std::vector<double> fraction_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint16_t> samples_of_;
};

}  // namespace

// Every format check runs before sink.begin, but strip data is verified while rows are being
// delivered. A Failure can therefore arrive after the sink has taken some rows, and the caller
// must then discard them.
std::optional<BaselineTiffImage> decodeBaselineTiffRows(std::span<const std::uint8_t> bytes, TiffRowSink& sink) {
  if (bytes.size() < 16) return std::nullopt;
  const bool little = bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0x2A && bytes[3] == 0x00;
  const bool big = bytes[0] == 0x4D && bytes[1] == 0x4D && bytes[2] == 0x00 && bytes[3] == 0x2A;
  if (!little && !big) return std::nullopt;
  const ByteReader in(bytes, big, kStripOutOfBounds);
  const std::uint32_t first = in.u32(4);
  // The directory cannot start inside the 8-byte header, and its 2-byte entry count must be
  // readable.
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
  // RowConverter uses one sample width for the whole row, so depths of 8, 8, 16 are refused with
  // the 16 in the message. The cap of 16 bounds the loop when the entry claims a huge count.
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
  // RGB must come with three or four samples and grey with one or two; any other pairing is
  // refused.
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
  // Comes before the sizes are multiplied and the row buffers allocated.
  requireImageWithinLimit(width, height);

  const std::uint64_t bytesPerSample = bits / 8;
  const std::uint64_t rowBytes = width * samples * bytesPerSample;
  const std::uint64_t total = rowBytes * height;
  // Without RowsPerStrip the strips are simply concatenated; with it each strip must fill its rows.
  const auto rowsPerStrip = number(278);
  // A value at or above the height means one strip for the whole image. With height 100 and 30
  // rows per strip, the strips hold 30, 30, 30 and 10 rows; the last is shortened by the min in
  // the loop below.
  const bool stripRows = rowsPerStrip && *rowsPerStrip >= 1 && *rowsPerStrip < static_cast<double>(height);
  const std::uint64_t stripBytes = stripRows ? static_cast<std::uint64_t>(*rowsPerStrip) * rowBytes : total;

  const StripLayout layout{in, *offsets, dir.find(279)};
  const bool deflated = compression != 1;
  // Before allocating: the strips must be inside the file and able to hold the image.
  std::uint64_t available = 0;
  // Rounded up: 1,000,000 bytes of pixels need at least 969 deflated bytes. Reaching this bound
  // does not prove the data complete, so the decoded bytes are counted again at the end.
  const std::uint64_t enough = deflated ? (total + kMaxDeflateRatio - 1) / kMaxDeflateRatio : total;
  for (std::uint32_t i = 0; i < layout.count() && available < enough; ++i) available += layout.strip(i).size();
  if (available < enough) throw Failure(kIncomplete);

  BaselineTiffImage facts;
  facts.width = static_cast<std::uint32_t>(width);
  facts.height = static_cast<std::uint32_t>(height);
  facts.bitDepth = static_cast<std::uint32_t>(bits);
  facts.channels = static_cast<std::uint32_t>(samples);
  const auto resolution = number(282);
  if (resolution && *resolution > 0) {
    // Unit 3 counts pixels per centimetre: 118.11 * 2.54 = 299.9994 gives 300. The range test
    // below keeps the conversion to 32 bits defined, and dpi is left unset outside it.
    const double dpi = whole(296, 2) == 3 ? roundHalfUp(*resolution * 2.54) : roundHalfUp(*resolution);
    if (dpi >= 1 && dpi <= 4294967295.0) facts.dpi = static_cast<std::uint32_t>(dpi);
  }
  sink.begin(facts);

  // Rows are decoded one at a time: only one row of samples exists at once.
  RowConverter convert(static_cast<std::size_t>(width), static_cast<std::size_t>(samples), static_cast<std::uint32_t>(bits),
                       big, predictor == 2, photometric == 0);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
  // Outlives the single strip, because a row may straddle two. With 600-byte rows, a strip of 1000
  // bytes delivers one row and leaves 400 bytes here, and the next strip supplies the missing 200.
  std::size_t rowFill = 0;
  std::uint32_t y = 0;
  // Moves up to want bytes from produce (which fills the span it gets and returns the count) into
  // rows, handing each full row on; returns the bytes produced.
  const auto take = [&](std::uint64_t want, const auto& produce) {
    std::uint64_t got = 0;
    while (got < want) {
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(raw.size() - rowFill, want - got));
      const std::size_t n = produce(std::span(raw).subspan(rowFill, room));
      got += n;
      rowFill += n;
      if (rowFill == raw.size()) {
        convert.row(raw);
        sink.row(y++, convert.grey, convert.rgb);
        rowFill = 0;
      }
      // A short read means the strip has run out; the bytes of an unfinished row stay in raw.
      if (n < room) break;
    }
    return got;
  };

  std::uint64_t filled = 0;
  for (std::uint32_t i = 0; i < layout.count() && filled < total; ++i) {
    const auto strip = layout.strip(i);
    const std::uint64_t want = std::min(stripBytes, total - filled);
    std::uint64_t got = 0;
    if (deflated) {
      // Each strip is a Deflate stream of its own, so decompression starts afresh here.
      Inflater inflater(strip, kCorruptDeflate);
      got = take(want, [&](std::span<std::uint8_t> out) { return inflater.read(out); });
    } else {
      std::size_t at = 0;
      got = take(want, [&](std::span<std::uint8_t> out) {
        const std::size_t n = std::min(out.size(), strip.size() - at);
        std::copy_n(strip.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
        at += n;
        return n;
      });
    }
    // With fixed rows per strip, a short strip would shift every later row upwards, so it fails at
    // once. Otherwise the next strip simply continues, and only the sum is checked after the loop.
    if (stripRows && got < want) throw Failure(kIncomplete);
    filled += got;
  }
  if (filled < total) throw Failure(kIncomplete);
  return facts;
}

std::optional<BaselineTiffImage> decodeBaselineTiff(std::span<const std::uint8_t> bytes) {
  struct WholeImage : TiffRowSink {
    BaselineTiffImage image;
    void begin(const BaselineTiffImage& facts) override {
      image = facts;
      const std::size_t pixels = std::size_t{facts.width} * facts.height;
      image.rgba.resize(pixels * 4);
      image.grey.resize(pixels);
    }
    void row(std::uint32_t y, std::span<const float> grey, std::span<const std::uint8_t> rgb) override {
      const std::size_t first = std::size_t{y} * image.width;
      // The spans point into buffers that the next row reuses, so the values are copied out here.
      std::copy(grey.begin(), grey.end(), image.grey.begin() + static_cast<std::ptrdiff_t>(first));
      std::uint8_t* out = image.rgba.data() + first * 4;
      for (std::size_t x = 0; x < grey.size(); ++x, out += 4) {
        out[0] = rgb[x * 3];
        out[1] = rgb[x * 3 + 1];
        out[2] = rgb[x * 3 + 2];
        out[3] = 255;
      }
    }
  } sink;
  if (!decodeBaselineTiffRows(bytes, sink)) return std::nullopt;
  // The image is a member of the local sink, so a plain return would copy the pixel buffers.
  return std::move(sink.image);
}

}  // namespace tsy
