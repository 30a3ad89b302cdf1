#include "render/codec/png_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "engine/base/byte_append.h"
#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "render/codec/byte_io.h"
#include "render/codec/piece_deflate.h"
#include "render/codec/zlib_stream.h"

namespace tsy {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// A deflated text entry may not inflate beyond this; no provenance text comes near it.
constexpr std::size_t kMaxTextBytes = 8u << 20;
// Filtered scanlines per deflate piece: small enough to share a figure between two cores,
// large enough that the dictionary reset at each piece costs almost nothing.
constexpr std::size_t kPieceBytes = 1u << 20;

void appendChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxChunkLength) throw Failure("encodePng: " + std::string(type) + " chunk too large for a PNG");
  appendU32BE(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  appendText(out, type);
  out.insert(out.end(), data.begin(), data.end());
  appendU32BE(out, crc32Of(std::span(out).subspan(typeAt)));
}

// Malformed UTF-8 becomes U+FFFD, as a text decoder would give it.
std::string decodeUtf8Text(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) appendUtf8(out, decodeUtf8(raw, pos));
  return out;
}

// Walks the chunks after the signature, checking each CRC; visit returns false to stop early.
void walkChunks(std::span<const std::uint8_t> bytes,
                const std::function<bool(std::string_view, std::span<const std::uint8_t>)>& visit) {
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    throw Failure("not a PNG");
  }
  const ByteReader in(bytes, true, "truncated PNG: a chunk runs past the end of the file");
  std::uint64_t at = kSignature.size();
  for (;;) {
    if (at == in.size()) throw Failure("truncated PNG: the file ends before its IEND chunk");
    const std::uint32_t length = in.u32(at);
    const auto typeBytes = in.slice(at + 4, 4);
    const std::string type(typeBytes.begin(), typeBytes.end());
    for (const char c : type) {
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) throw Failure("not a PNG: bad chunk type");
    }
    if (length > kMaxChunkLength) throw Failure("bad PNG: " + type + " chunk length out of range");
    const auto data = in.slice(at + 8, length);
    const std::uint32_t stored = in.u32(at + 8 + length);
    if (crc32Of(data, crc32Of(typeBytes)) != stored) throw Failure("bad CRC in " + type + " chunk");
    if (!visit(type, data) || type == "IEND") return;
    at += 12 + std::uint64_t{length};
  }
}

}  // namespace

int exportDeflateLevel(std::uint32_t width, std::uint32_t height) {
  return std::uint64_t{width} * height > 8'000'000 ? 3 : 6;
}

std::string pngKeyword(std::string_view key) {
  std::string out;
  for (const char16_t unit : toUtf16(key)) {
    if (out.size() == 79) break;
    out.push_back(unit >= 0x20 && unit <= 0x7E ? static_cast<char>(unit) : '_');
  }
  return out;
}

std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                    const PngEncodeOptions& options) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > std::numeric_limits<std::uint64_t>::max() / 4 || rgba.size() != pixels * 4) {
    throw Failure("encodePng: buffer size does not match dimensions");
  }
  if (width == 0 || height == 0 || width > kMaxChunkLength || height > kMaxChunkLength) {
    throw Failure("encodePng: width and height must lie in 1..2147483647");
  }

  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> field;
  appendU32BE(field, width);
  appendU32BE(field, height);
  field.insert(field.end(), {8, 2, 0, 0, 0});
  appendChunk(out, "IHDR", field);

  if (options.dpi) {
    const double perMetre = roundHalfUp(*options.dpi / 0.0254);
    if (!(perMetre >= 1 && perMetre <= kMaxChunkLength)) throw Failure("encodePng: dpi out of range");
    field.clear();
    appendU32BE(field, static_cast<std::uint32_t>(perMetre));
    appendU32BE(field, static_cast<std::uint32_t>(perMetre));
    field.push_back(1);
    appendChunk(out, "pHYs", field);
  }

  for (const auto& [key, text] : options.text) {
    const std::string keyword = pngKeyword(key);
    // PNG readers reject empty keywords and keywords with leading, trailing or doubled spaces.
    if (keyword.empty() || keyword.front() == ' ' || keyword.back() == ' ' || keyword.find("  ") != std::string::npos) {
      throw Failure("encodePng: text key \"" + keyword + "\" is not a valid PNG keyword");
    }
    field.clear();
    appendText(field, keyword);
    field.insert(field.end(), {0, 0, 0, 0, 0});  // end of keyword, uncompressed, method, no language, no translation
    appendText(field, text);
    appendChunk(out, "iTXt", field);
  }

  // Sub filter: each byte minus the same channel of the pixel to its left. Rows are filtered
  // straight into the deflate pieces (about 1 MB each), so no full-size copy is made; the piece
  // size is fixed, so the bytes never depend on how many threads compressed them.
  const std::size_t rowBytes = 1 + std::size_t{width} * 3;
  const std::size_t pieceRows = std::clamp<std::size_t>(kPieceBytes / rowBytes, 1, height);
  const std::size_t pieceCount = (height + pieceRows - 1) / pieceRows;
  const auto fill = [&](std::size_t index, std::span<std::uint8_t> buffer) {
    const std::size_t first = index * pieceRows;
    const std::size_t rows = std::min<std::size_t>(pieceRows, height - first);
    for (std::size_t y = first; y < first + rows; ++y) {
      const std::uint8_t* src = rgba.data() + y * width * 4;
      std::uint8_t* dst = buffer.data() + (y - first) * rowBytes;
      dst[0] = 1;
      dst[1] = src[0];
      dst[2] = src[1];
      dst[3] = src[2];
      for (std::size_t x = 1; x < width; ++x) {
        const std::uint8_t* p = src + x * 4;
        std::uint8_t* q = dst + 1 + x * 3;
        q[0] = static_cast<std::uint8_t>(p[0] - p[-4]);
        q[1] = static_cast<std::uint8_t>(p[1] - p[-3]);
        q[2] = static_cast<std::uint8_t>(p[2] - p[-2]);
      }
    }
    return rows * rowBytes;
  };
  // The stream goes straight into the IDAT chunk, whose length is written once it is known.
  const std::size_t lengthAt = out.size();
  appendU32BE(out, 0);
  appendText(out, "IDAT");
  // Room for the chunk's CRC and the IEND chunk.
  appendDeflatedPieces(out, pieceCount, pieceRows * rowBytes, fill, options.level, 16);
  const std::size_t length = out.size() - lengthAt - 8;
  if (length > kMaxChunkLength) throw Failure("encodePng: IDAT chunk too large for a PNG");
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  appendU32BE(out, crc32Of(std::span(out).subspan(lengthAt + 4)));
  appendChunk(out, "IEND", {});
  return out;
}

std::vector<PngChunk> readPngChunks(std::span<const std::uint8_t> bytes) {
  std::vector<PngChunk> chunks;
  walkChunks(bytes, [&](std::string_view type, std::span<const std::uint8_t> data) {
    chunks.push_back({std::string(type), std::vector<std::uint8_t>(data.begin(), data.end())});
    return true;
  });
  return chunks;
}

PngTextMap readPngText(std::span<const std::uint8_t> bytes) {
  PngTextMap text;
  std::unordered_map<std::string, std::size_t> position;
  walkChunks(bytes, [&](std::string_view type, std::span<const std::uint8_t> data) {
    if (type != "iTXt") return true;
    // keyword \0 flag method language \0 translated keyword \0 text
    const auto zeroFrom = [&](std::size_t from) {
      const auto it = std::find(data.begin() + static_cast<std::ptrdiff_t>(std::min(from, data.size())), data.end(), 0);
      if (it == data.end()) throw Failure("malformed iTXt chunk");
      return static_cast<std::size_t>(it - data.begin());
    };
    const std::size_t keyEnd = zeroFrom(0);
    if (keyEnd + 3 > data.size()) throw Failure("malformed iTXt chunk");
    const std::uint8_t compressed = data[keyEnd + 1];
    const std::uint8_t method = data[keyEnd + 2];
    if (compressed > 1 || method != 0) throw Failure("malformed iTXt chunk");
    const std::size_t languageEnd = zeroFrom(keyEnd + 3);
    const std::size_t translatedEnd = zeroFrom(languageEnd + 1);
    const auto body = data.subspan(translatedEnd + 1);
    std::string key = decodeUtf8Text(data.first(keyEnd));
    std::string value;
    if (compressed) {
      const std::string inflated = inflateLimited(body, kMaxTextBytes, "iTXt chunk holds a corrupt or oversized text");
      value = decodeUtf8Text(std::span(reinterpret_cast<const std::uint8_t*>(inflated.data()), inflated.size()));
    } else {
      value = decodeUtf8Text(body);
    }
    const auto [slot, added] = position.try_emplace(key, text.size());
    if (added) {
      text.emplace_back(std::move(key), std::move(value));
    } else {
      text[slot->second].second = std::move(value);
    }
    return true;
  });
  return text;
}

const std::string* findPngText(const PngTextMap& text, std::string_view key) {
  for (const auto& [k, v] : text) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace tsy
