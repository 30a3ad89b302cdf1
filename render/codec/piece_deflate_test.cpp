/*
 * Checks the piecewise deflater against zlib, which serves as the reference for content, block
 * boundaries and size. Seeded generators build repeatable inputs, and a filler hands them to
 * deflatePieces slice by slice. The joined stream must then inflate back to the input, come out
 * identical on a second run and stay close to zlib's own size. findFinalBlock is tested on raw
 * streams made directly by zlib, so its bit positions are compared with those inflate reports, and
 * on a stream cut short.
 */
#include "render/codec/piece_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/base/failure.h"

namespace tsy {
namespace {

// Bytes of one kind: long runs (few long blocks), an image-like ramp, or noise (stored blocks).
std::vector<std::uint8_t> content(const std::string& kind, std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // With seed 7, runs holds 700 bytes of 1, then 700 of 2, then 700 of 0. Ramp steps through 0
    // to 6 every three bytes, but the last 7 of each 97 bytes are noise from 0 to 7.
    if (kind == "runs") out[i] = static_cast<std::uint8_t>((i / 700 + seed) % 3);
    else if (kind == "ramp") out[i] = static_cast<std::uint8_t>(i % 97 < 90 ? (i / 3) % 7 : x >> 29);
    else out[i] = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

std::vector<std::uint8_t> inflateAll(const std::vector<std::uint8_t>& z, std::size_t size) {
  // The spare byte lets a stream that inflates to one byte too many show up as a length mismatch,
  // and keeps the buffer non-empty for empty input.
  std::vector<std::uint8_t> out(size + 1);
  uLongf length = out.size();
  EXPECT_EQ(uncompress(out.data(), &length, z.data(), z.size()), Z_OK);
  out.resize(length);
  return out;
}

TEST(PieceDeflate, JoinedPiecesInflateToTheWholeInput) {
  struct Case {
    std::string kind;
    std::size_t bytes, pieceBytes;
    int level;
  };
  // 300'001 bytes in pieces of 10'000 make 31 pieces, the last a single byte. Zero bytes still
  // make one empty piece, since a piece count of zero is rejected.
  const Case cases[] = {{"runs", 1, 64, 6},          {"ramp", 0, 64, 6},           {"ramp", 100'000, 100'000, 6},
                        {"ramp", 300'001, 10'000, 6}, {"runs", 250'000, 7'777, 1},  {"noise", 200'000, 65'536, 6},
                        {"noise", 90'000, 1'000, 0},  {"ramp", 1'000'000, 65'536, 9}};
  for (const Case& c : cases) {
    const auto data = content(c.kind, c.bytes, 7);
    const std::size_t pieces = std::max<std::size_t>(1, (c.bytes + c.pieceBytes - 1) / c.pieceBytes);
    const auto fill = [&](std::size_t i, std::span<std::uint8_t> buffer) {
      const std::size_t from = i * c.pieceBytes;
      const std::size_t n = std::min(c.pieceBytes, data.size() - std::min(from, data.size()));
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), n, buffer.begin());
      return n;
    };
    const auto z = deflatePieces(pieces, c.pieceBytes, fill, c.level);
    // uncompress checks the header and the Adler-32 over the whole input.
    EXPECT_EQ(inflateAll(z, data.size()), data) << c.kind << " " << c.bytes << " / " << c.pieceBytes;
    EXPECT_EQ(deflatePieces(pieces, c.pieceBytes, fill, c.level), z) << "bytes must not depend on thread timing";
  }
}

// Bit positions at which zlib's inflate, stopping after every block, finds a block end.
std::vector<std::uint64_t> blockEnds(const std::vector<std::uint8_t>& raw, std::size_t size) {
  // Negative window bits select raw deflate, without the zlib header and checksum that
  // findFinalBlock does not expect either.
  z_stream in{};
  EXPECT_EQ(inflateInit2(&in, -15), Z_OK);
  std::vector<std::uint8_t> out(size + 1);
  in.next_in = const_cast<Bytef*>(raw.data());
  in.avail_in = static_cast<uInt>(raw.size());
  in.next_out = out.data();
  in.avail_out = static_cast<uInt>(out.size());
  std::vector<std::uint64_t> ends;
  while (inflate(&in, Z_BLOCK) == Z_OK) {
    // Bit 128 marks a stop right after a block; the low three bits then count the unused bits of
    // the last byte consumed. With 10 bytes read and 3 bits unused, the block ended at bit 77.
    if (in.data_type & 128) ends.push_back(8 * std::uint64_t{in.total_in} - static_cast<std::uint64_t>(in.data_type & 7));
  }
  inflateEnd(&in);
  return ends;
}

TEST(PieceDeflate, FinalBlockMatchesZlibsOwnBlockBoundaries) {
  // zlib stops after every block, the final one included: the final block starts where the
  // one before it ended.
  std::set<std::uint64_t> endResidues;
  // Z_FIXED rules out dynamic codes and level 0 yields stored blocks, so the walk meets the
  // different block types.
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    for (const int level : {0, 6}) {
      for (std::uint32_t seed = 0; seed < 24; ++seed) {
        const auto data = content(seed % 3 == 0 ? "runs" : seed % 3 == 1 ? "ramp" : "noise", 3000 + seed * 4111, seed);
        z_stream d{};
        ASSERT_EQ(deflateInit2(&d, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
        std::vector<std::uint8_t> raw(deflateBound(&d, data.size()));
        d.next_in = const_cast<Bytef*>(data.data());
        d.avail_in = static_cast<uInt>(data.size());
        d.next_out = raw.data();
        d.avail_out = static_cast<uInt>(raw.size());
        ASSERT_EQ(deflate(&d, Z_FINISH), Z_STREAM_END);
        raw.resize(d.total_out);
        deflateEnd(&d);

        const DeflateFinalBlock found = findFinalBlock(raw);
        const std::vector<std::uint64_t> ends = blockEnds(raw, data.size());
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(found.headerBit, ends.size() > 1 ? ends[ends.size() - 2] : 0) << seed;
        EXPECT_EQ(found.endBit, ends.back()) << seed;
        // endWithFullFlush depends on this remainder: 1 to 5 leave room for three more header bits
        // in the last byte, while 0, 6 and 7 need a fresh one.
        endResidues.insert(found.endBit % 8);
      }
    }
  }
  // Every way a piece can end within its last byte is exercised.
  EXPECT_EQ(endResidues.size(), 8u);
}

// Sub-filtered scanlines of a grey micrograph enlarged threefold (a noisy field, bilinearly
// resampled) or of a chart (white, with thin lines and bars): what PNG exports deflate.
std::vector<std::uint8_t> scanlines(bool chart) {
  constexpr int kSmall = 200, kWide = 3 * kSmall, kHigh = 500;
  std::uint32_t x = 12345;
  // The last output row, 499, blends field rows 166 and 167, hence 168 rows.
  std::vector<int> field(kSmall * (kHigh / 3 + 2));
  for (int& v : field) {
    x = x * 1664525u + 1013904223u;
    v = 30 + static_cast<int>(x >> 27);
  }
  std::vector<std::uint8_t> out;
  std::vector<int> row(kWide), previous(kWide);
  for (int y = 0; y < kHigh; ++y) {
    for (int c = 0; c < kWide; ++c) {
      if (chart) {
        row[c] = (c % 150 < 3 || y % 120 == 0) ? 40 : (c % 150 > 50 && c % 150 < 90 && y > 200 - c / 10) ? 180 : 255;
      } else {
        const int* a = field.data() + (y / 3) * kSmall;
        const int* b = a + kSmall;
        // Clamped so that i + 1 stays in the row: column 599 would give 199, but uses 198 and 199.
        const int i = std::min(c / 3, kSmall - 2);
        const int top = a[i] * (3 - c % 3) + a[i + 1] * (c % 3), bottom = b[i] * (3 - c % 3) + b[i + 1] * (c % 3);
        row[c] = (top * (3 - y % 3) + bottom * (y % 3)) / 9;
      }
    }
    out.push_back(1);
    for (int c = 0; c < kWide; ++c) {
      // Differences wrap modulo 256: a step from 255 down to 40 is stored as 41.
      for (int k = 0; k < 3; ++k) out.push_back(static_cast<std::uint8_t>(row[c] - (c > 0 ? row[c - 1] : 0)));
    }
  }
  return out;
}

TEST(PieceDeflate, LevelsKeepFilesWithinFivePercentOfZlibs) {
  for (const bool chart : {false, true}) {
    const std::vector<std::uint8_t> data = scanlines(chart);
    // The chart is mostly zero bytes and takes the flat compressor, the micrograph the detailed
    // one. Level 3 maps to libdeflate's 4 and 2, level 6 to 7 and 4.
    for (const int level : {3, 6}) {
      const std::size_t piece = 1 << 18;
      const auto fill = [&](std::size_t i, std::span<std::uint8_t> buffer) {
        const std::size_t n = std::min(piece, data.size() - i * piece);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i * piece), n, buffer.begin());
        return n;
      };
      const std::size_t ours = deflatePieces((data.size() + piece - 1) / piece, piece, fill, level).size();
      uLongf zlibs = compressBound(static_cast<uLong>(data.size()));
      std::vector<std::uint8_t> z(zlibs);
      ASSERT_EQ(compress2(z.data(), &zlibs, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
      EXPECT_LE(static_cast<double>(ours), 1.05 * static_cast<double>(zlibs))
          << (chart ? "chart" : "micrograph") << " at level " << level << ": zlib " << zlibs;
    }
  }
}

TEST(PieceDeflate, TruncatedStreamIsAnInternalFault) {
  const auto data = content("ramp", 50'000, 1);
  const auto z = deflatePieces(1, data.size(), [&](std::size_t, std::span<std::uint8_t> b) {
    std::copy(data.begin(), data.end(), b.begin());
    return data.size();
  }, 6);
  // Skips the two-byte zlib header and drops the second half. Reads past the end give zeros, so
  // the walk must stop through its overrun check or an invalid code.
  const std::vector<std::uint8_t> raw(z.begin() + 2, z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  EXPECT_THROW(findFinalBlock(raw), InternalFault);
}

}  // namespace
}  // namespace tsy
