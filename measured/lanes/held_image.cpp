/*
 * Loads an image file into a HeldImage: a full-resolution grey plane for measuring, a reduced
 * colour preview for drawing, a perceptual fingerprint, and the facts about the file.
 * loadHeldImage first tries the row-by-row TIFF decoder, which feeds HeldRows, and otherwise
 * decodes the whole picture to RGBA; both ways build the preview through PixelSummary. refusalOf
 * then looks for simulation marks in the file's text and compares the fingerprint with the known
 * ones. A match does not throw: the image is returned with its refusal text set. Empty, oversized
 * or too small input throws a Failure.
 */
#include "measured/lanes/held_image.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/failure.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/sha256.h"
#include "engine/text/utf16.h"
#include "render/codec/byte_io.h"
#include "render/codec/image_decoder.h"
#include "render/codec/image_header.h"
#include "render/codec/png_codec.h"
#include "render/codec/tiff_decoder.h"
#include "render/codec/tiff_structure.h"
#include "render/codec/zlib_stream.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

constexpr const char* kEmpty = "文件是空的";
constexpr const char* kTooLarge = "图片超过 60 MB";
constexpr const char* kTooSmall = "图片太小，没法定量";
constexpr const char* kFingerprint = "这张图和本机导出过的一张模拟图一样（按图像指纹比对），没有可以测量的实验信号。";
constexpr int kMinWidth = 40;
constexpr int kMinHeight = 20;
// Target for the preview's larger side. The reduction is by whole factors, so the result is
// usually somewhat smaller.
constexpr int kPreviewSide = 900;

std::string simulatedMessage(const std::string& seed) {
  return "这张图是本工具导出的模拟图（文件里写着 data_origin=simulated，种子 " + seed + "），没有可以测量的实验信号。";
}

// Also protects PixelSummary, whose clamp needs the smaller side to be at least 1.
void requireLargeEnough(std::uint64_t width, std::uint64_t height) {
  if (width < kMinWidth || height < kMinHeight) throw Failure(kTooSmall);
}

// What the drawing and the fingerprint need from the pixels, gathered row by row so that no
// full-size copy of them is ever made: the preview's block means and, where asked, the sums of
// the perceptual hash's 8 x 9 cells (the same integer weights as perceptualHash, so equal input
// gives the same hash).
class PixelSummary {
 public:
  PixelSummary(int width, int height, bool hash) : hash_(hash) {
    // The factor follows the larger side; it never exceeds the smaller one, so no side becomes 0.
    const int larger = std::max(width, height);
    // Rounds up, so 2000 x 1500 gives factor 3 and a preview of 666 x 500; the two columns left
    // over on the right are not drawn. A long strip such as 40000 x 20 is held to factor 20 and
    // keeps a preview of 2000 x 1, longer than the target side.
    factor_ = std::clamp((larger + kPreviewSide - 1) / kPreviewSide, 1, std::min(width, height));
    previewWidth = width / factor_;
    previewHeight = height / factor_;
    preview.resize(static_cast<std::size_t>(previewWidth) * static_cast<std::size_t>(previewHeight) * 3);
    sums_.assign(static_cast<std::size_t>(previewWidth) * 3, 0);
    // The hash needs nine columns but eight rows, because each bit compares a cell with its right
    // neighbour.
    for (int i = 0; i < 9; ++i) {
      columns_[i] = {bandStart(i, width, 9), bandEnd(i, width, 9)};
      if (i < 8) rows_[i] = {bandStart(i, height, 8), bandEnd(i, height, 8)};
    }
  }

  int previewWidth = 0;
  int previewHeight = 0;
  // Row by row, three floats per pixel in red, green, blue order, each from 0 to 1.
  std::vector<float> preview;

  // Row y's red, green and blue bytes, `stride` bytes apart from pixel to pixel.
  void row(int y, const std::uint8_t* pixels, std::size_t stride) {
    // Rows below the last whole block do not enter the preview, though they still count for the
    // hash further down.
    if (y < previewHeight * factor_) {
      for (int bx = 0; bx < previewWidth; ++bx) {
        std::uint64_t r = 0, g = 0, b = 0;
        const std::uint8_t* p = pixels + static_cast<std::size_t>(bx) * factor_ * stride;
        for (int dx = 0; dx < factor_; ++dx, p += stride) {
          r += p[0];
          g += p[1];
          b += p[2];
        }
        std::uint64_t* s = sums_.data() + static_cast<std::size_t>(bx) * 3;
        s[0] += r;
        s[1] += g;
        s[2] += b;
      }
      // The last row of a block turns the sums into means and clears them for the next block. Rows
      // must therefore arrive from top to bottom, each once. With factor 3, rows 0 to 2 fill
      // preview row 0, which is written when y is 2.
      if ((y + 1) % factor_ == 0) {
        const double block = static_cast<double>(factor_) * factor_;
        float* out = preview.data() + static_cast<std::size_t>(y / factor_) * previewWidth * 3;
        for (std::size_t i = 0; i < sums_.size(); ++i) out[i] = static_cast<float>(static_cast<double>(sums_[i]) / block / 255);
        std::fill(sums_.begin(), sums_.end(), 0);
      }
    }
    if (!hash_) return;
    std::array<std::int64_t, 9> line{};
    for (int j = 0; j < 9; ++j) {
      const std::uint8_t* p = pixels + static_cast<std::size_t>(columns_[j].first) * stride;
      std::int64_t sum = 0;
      // The weights add up to 1000 and the sum is never scaled back, since the hash merely
      // compares cells with each other. Integers keep the result free of rounding that depends on
      // the order of addition.
      for (int x = columns_[j].first; x < columns_[j].second; ++x, p += stride) sum += 299 * p[0] + 587 * p[1] + 114 * p[2];
      line[j] = sum;
    }
    for (int i = 0; i < 8; ++i) {
      if (y < rows_[i].first || y >= rows_[i].second) continue;
      for (int j = 0; j < 9; ++j) cells_[i][j] += line[j];
    }
  }

  // The perceptual hash of the rows seen (all of them by now).
  std::string hash() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
      double means[9];
      for (int j = 0; j < 9; ++j) {
        // Cells can differ in size by a pixel each way, so their means are compared rather than
        // their sums.
        const auto area = static_cast<std::int64_t>(rows_[i].second - rows_[i].first) * (columns_[j].second - columns_[j].first);
        means[j] = static_cast<double>(cells_[i][j]) / static_cast<double>(area);
      }
      unsigned byte = 0;
      // A bit is 1 where a cell is brighter than the one to its right, and equal cells give 0. The
      // leftmost pair is the highest bit, so 11000001 becomes "c1". Eight rows give 16 hex digits.
      for (int j = 0; j < 8; ++j) byte = (byte << 1) | (means[j] > means[j + 1] ? 1U : 0U);
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
    return out;
  }

 private:
  // Multiplies in 64 bits before dividing. A width of 40 in nine bands starts them at 0, 4, 8, 13
  // and so on, which spreads the remainder over the bands.
  static int bandStart(int i, int size, int bands) {
    return static_cast<int>(static_cast<std::int64_t>(i) * size / bands);
  }
  // The end is exclusive and at least one past the start, so no cell has an area of zero.
  static int bandEnd(int i, int size, int bands) {
    return std::max(bandStart(i, size, bands) + 1, static_cast<int>(static_cast<std::int64_t>(i + 1) * size / bands));
  }

  bool hash_;
  int factor_ = 1;
  std::vector<std::uint64_t> sums_;  // the current preview row's block sums
  std::array<std::pair<int, int>, 9> columns_{};
  std::array<std::pair<int, int>, 8> rows_{};
  // Weighted brightness sums by row band and column band, in 64 bits so that large cells fit.
  std::array<std::array<std::int64_t, 9>, 8> cells_{};
};

// Takes a TIFF's rows into the held image: the grey plane at full precision, the preview and
// the fingerprint, with the size checked before the grey plane is allocated.
class HeldRows : public TiffRowSink {
 public:
  // Keeps a reference, so the image must outlive this object and stay in place while rows arrive.
  explicit HeldRows(HeldImage& image) : image_(image) {}

  // Must run before the first row: it sizes the grey plane and creates the summary that row()
  // writes to. The checks come first because the casts to int and the summary's constructor rely
  // on them.
  void begin(const BaselineTiffImage& facts) override {
    requireLargeEnough(facts.width, facts.height);
    requireImageWithinLimit(facts.width, facts.height);
    image_.width = static_cast<int>(facts.width);
    image_.height = static_cast<int>(facts.height);
    image_.grey.resize(std::size_t{facts.width} * facts.height);
    summary_.emplace(image_.width, image_.height, true);
  }

  void row(std::uint32_t y, std::span<const float> grey, std::span<const std::uint8_t> rgb) override {
    // The row's own length serves as the row pitch, so each row has to span the full image width
    // to land in the right place.
    std::copy(grey.begin(), grey.end(), image_.grey.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * grey.size()));
    summary_->row(static_cast<int>(y), rgb.data(), 3);
  }

  // Valid only after begin(), as the summary does not exist before that.
  PixelSummary& summary() { return *summary_; }

 private:
  HeldImage& image_;
  std::optional<PixelSummary> summary_;
};

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The PNG's text entries: iTXt through the reader, then the provenance keys from tEXt entries
// (Latin-1), as other programs write them, where iTXt lacks them. Unreadable text counts as none.
PngTextMap pngText(std::span<const std::uint8_t> bytes) {
  PngTextMap text;
  try {
    text = readPngText(bytes);
  } catch (const Failure&) {
    // Drops whatever was held so far; the scan below can still find the two provenance keys.
    text.clear();
  }
  const ByteReader in(bytes, true, "");
  // Chunks follow the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data and a
  // 4-byte checksum, hence 12 bytes besides the data.
  for (std::uint64_t at = 8; in.has(at, 12);) {
    const std::uint64_t length = in.u32(at);
    // A chunk that runs past the end of the file stops the scan, and the entries found so far are
    // kept.
    if (!in.has(at + 8, length + 4)) break;
    const auto type = in.slice(at + 4, 4);
    if (std::memcmp(type.data(), "IEND", 4) == 0) break;
    const auto data = in.slice(at + 8, length);
    // The checksum covers type and data together, so the type's value is carried into the data's.
    // An entry that fails it is skipped.
    if (std::memcmp(type.data(), "tEXt", 4) == 0 && crc32Of(data, crc32Of(type)) == in.u32(at + 8 + length)) {
      // A zero byte separates the key from the value; an entry without one is ignored.
      const auto zero = std::find(data.begin(), data.end(), 0);
      if (zero != data.end()) {
        const std::string key(data.begin(), zero);
        // An entry already present wins, whether it came from iTXt or from an earlier tEXt chunk.
        if ((key == "tsy:data_origin" || key == "tsy:seed") && findPngText(text, key) == nullptr) {
          std::string value;
          // Each Latin-1 byte equals its Unicode code point, so 0xE9 is written as the two bytes
          // C3 A9.
          for (auto it = zero + 1; it != data.end(); ++it) appendUtf8(value, *it);
          text.emplace_back(key, std::move(value));
        }
      }
    }
    at += 12 + length;
  }
  return text;
}

// The run of code characters after the first `key` (as in "seed=QP-2026-7F3A").
std::string codeAfter(std::string_view text, std::string_view key) {
  // Gives an empty string when the key is absent or no code character follows it. From "seed=AB_1;
  // x" the result is "AB_1", as the semicolon ends the run.
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t end = at + key.size();
  const auto code = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
  };
  while (end < text.size() && code(text[end])) ++end;
  return std::string(text.substr(at + key.size(), end - at - key.size()));
}

// True when the OME Image element's Name begins with "SIM_", the simulation track's naming.
bool simulatedImageName(std::string_view xml) {
  for (std::size_t at = xml.find("<Image"); at != std::string_view::npos; at = xml.find("<Image", at + 1)) {
    // Requires white space after the element name, so longer names such as "<ImageX" do not count.
    if (at + 6 >= xml.size() || (xml[at + 6] != ' ' && xml[at + 6] != '\t' && xml[at + 6] != '\n' && xml[at + 6] != '\r')) {
      continue;
    }
    // Limits the search to this one tag; a tag that is never closed extends to the end of the
    // text.
    const std::size_t close = xml.find('>', at);
    const std::string_view tag = xml.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
    // The leading white space makes sure the attribute is Name itself and not the tail of a longer
    // one such as FileName.
    for (const char* needle : {" Name=\"SIM_", "\tName=\"SIM_", "\nName=\"SIM_", "\rName=\"SIM_"}) {
      if (tag.find(needle) != std::string_view::npos) return true;
    }
  }
  return false;
}

// The simulation marks of a TIFF's first directory (description with any OME-XML, and the
// Software tag): the refusal text when they are present.
std::optional<std::string> simulatedTiff(std::span<const std::uint8_t> bytes) {
  // Lives outside the try block, so text gathered before a failure is still searched afterwards.
  std::string text;
  try {
    // A first byte of 'M' marks big-endian order. Reading it needs at least one byte, which
    // loadHeldImage ensures by rejecting empty files first.
    const ByteReader in(bytes, bytes[0] == 'M', "");
    const std::uint32_t first = in.u32(4);
    // The header takes the first 8 bytes, so a directory cannot start inside it.
    if (first < 8 || !in.has(first, 2)) return std::nullopt;
    const TiffDirectory dir = readTiffDirectory(in, first);
    for (const std::uint16_t tag : {std::uint16_t{270}, std::uint16_t{305}}) {
      const TiffEntry* e = dir.find(tag);
      const auto field = e ? tiffBytes(in, *e) : std::nullopt;
      if (!field) continue;
      const std::string_view raw(reinterpret_cast<const char*>(field->data()), field->size());
      for (std::size_t pos = 0; pos < raw.size();) appendUtf8(text, decodeUtf8(raw, pos));
      // The line break keeps a phrase from matching across the end of one field and the start of
      // the next.
      text += '\n';
    }
  } catch (const Failure&) {
    // The decoder has read this directory already; text it cannot reach counts as none.
  }
  // Any one of these marks is enough; the seed is looked up separately and may be missing.
  const bool marked = simulatedImageName(text) || text.find(marks::kSentinelSerial) != std::string::npos ||
                      text.find("模拟数据，非实验结果") != std::string::npos ||
                      text.find(marks::kStatementEn) != std::string::npos ||
                      text.find("data_origin=simulated") != std::string::npos;
  if (!marked) return std::nullopt;
  const std::string seed = codeAfter(text, "seed=");
  return simulatedMessage(seed.empty() ? "未知" : seed);
}

// Marks in the file are checked before the fingerprints because their message can name the seed.
// An empty result means that none of the checks matched.
std::optional<std::string> refusalOf(std::span<const std::uint8_t> bytes, bool tiff, const std::string& hash,
                                     std::span<const std::string> known) {
  // These are the first two bytes of the PNG signature.
  if (startsWith(bytes, {137, 80})) {
    const PngTextMap text = pngText(bytes);
    const std::string* origin = findPngText(text, "tsy:data_origin");
    if (origin != nullptr && *origin == "simulated") {
      const std::string* seed = findPngText(text, "tsy:seed");
      return simulatedMessage(seed != nullptr ? *seed : "未知");
    }
  }
  if (tiff) {
    if (auto refused = simulatedTiff(bytes)) return refused;
  }
  for (const std::string& entry : known) {
    // A usable entry is "img:" plus the 16 hex digits of a hash, 20 characters in all; other
    // entries are passed over.
    if (entry.size() != 20 || !entry.starts_with("img:")) continue;
    // Near matches count too: a distance of 4 is still a match, 5 is not.
    if (hashDistance(hash, std::string_view(entry).substr(4)) <= 4) return std::string(kFingerprint);
  }
  return std::nullopt;
}

}  // namespace

// A file of exactly the maximum size is accepted.
void requireImageFileSize(std::uint64_t bytes) {
  if (bytes == 0) throw Failure(kEmpty);
  if (bytes > kMaxImageBytes) throw Failure(kTooLarge);
}

// Takes the bytes by value so that they can be moved into the result at the end, without a second
// copy of the file if the caller moves them in.
HeldImage loadHeldImage(std::string_view name, std::vector<std::uint8_t> bytes, std::span<const std::string> known) {
  requireImageFileSize(bytes.size());
  HeldImage image;
  image.name = utf16Cut(cleanUserText(name), 200);
  if (image.name.empty()) image.name = "未命名";
  image.size = bytes.size();
  image.sha256 = hexDigest(Sha256::of(bytes));

  // An alias: both branches below fill image.fingerprint by assigning to it.
  std::string& hash = image.fingerprint;
  HeldRows rows(image);
  // An empty result hands the file to the general decoder below, which sets the size, grey plane,
  // preview and fingerprint itself.
  if (const auto tiff = decodeBaselineTiffRows(bytes, rows)) {
    image.format = "tiff";
    image.bitDepth = tiff->bitDepth;
    image.channels = tiff->channels;
    image.dpi = tiff->dpi;
    PixelSummary& summary = rows.summary();
    hash = summary.hash();
    image.previewWidth = summary.previewWidth;
    image.previewHeight = summary.previewHeight;
    image.preview = std::move(summary.preview);
  } else {
    // The RGBA lives only in this block: the grey plane and the preview are all that stay.
    const DecodedImage decoded = decodeImage(bytes);
    requireLargeEnough(decoded.width, decoded.height);
    requireImageWithinLimit(decoded.width, decoded.height);
    image.width = static_cast<int>(decoded.width);
    image.height = static_cast<int>(decoded.height);
    const ImageHeader header = inspectImageHeader(bytes);
    image.format = header.format;
    image.bitDepth = header.bitDepth;
    image.channels = header.channels;
    image.dpi = header.dpi;
    const std::size_t pixels = decoded.rgba.size() / 4;
    image.grey.resize(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t* c = decoded.rgba.data() + p * 4;
      // Weighted grey from 0 to 1: white gives 1 and pure red 0.299. Alpha plays no part.
      image.grey[p] = static_cast<float>((0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255);
    }
    // No hash is gathered here, since perceptualHash computes it from the full RGBA below.
    PixelSummary summary(image.width, image.height, false);
    const std::size_t stride = std::size_t{decoded.width} * 4;
    for (int y = 0; y < image.height; ++y) summary.row(y, decoded.rgba.data() + static_cast<std::size_t>(y) * stride, 4);
    hash = perceptualHash(decoded.rgba, image.width, image.height);
    image.previewWidth = summary.previewWidth;
    image.previewHeight = summary.previewHeight;
    image.preview = std::move(summary.preview);
  }
  // Goes by the format and not by the branch taken, so a file that the general decoder reports as
  // "tiff" has its marks checked as well. It must come before the move below, which empties the
  // bytes.
  image.refused = refusalOf(bytes, image.format == "tiff", hash, known);
  image.bytes = std::move(bytes);
  return image;
}

// Optional facts appear only when they are known, so a reader must expect those keys to be absent.
// Pixels, file bytes and fingerprint are left out.
json describe(const HeldImage& image) {
  json out = {{"sha256", image.sha256}, {"name", image.name},     {"size", image.size},
              {"width", image.width},   {"height", image.height}, {"format", image.format}};
  if (image.bitDepth) out["bitDepth"] = *image.bitDepth;
  if (image.channels) out["channels"] = *image.channels;
  if (image.dpi) out["dpi"] = *image.dpi;
  if (image.refused) out["refused"] = *image.refused;
  return out;
}

}  // namespace tsy::measured
