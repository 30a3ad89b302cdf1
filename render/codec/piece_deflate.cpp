#include "render/codec/piece_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "engine/base/failure.h"

namespace tsy {

namespace {

// LSB-first bit reader over our own compressor's output; reads past the end give zeros and
// are caught by the final position check.
class BitCursor {
 public:
  explicit BitCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t peek(int n) const {
    const std::size_t at = static_cast<std::size_t>(pos_ >> 3);
    std::uint64_t v = 0;
    if (at + 8 <= bytes_.size()) {
      std::memcpy(&v, bytes_.data() + at, 8);  // little-endian host
    } else {
      for (std::size_t i = 0; i < 8 && at + i < bytes_.size(); ++i) v |= std::uint64_t{bytes_[at + i]} << (8 * i);
    }
    return static_cast<std::uint32_t>((v >> (pos_ & 7)) & ((std::uint64_t{1} << n) - 1));
  }
  void skip(int n) { pos_ += static_cast<std::uint64_t>(n); }
  std::uint32_t take(int n) {
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  void alignToByte() { pos_ = (pos_ + 7) & ~std::uint64_t{7}; }
  std::uint64_t position() const { return pos_; }
  bool overran() const { return pos_ > std::uint64_t{bytes_.size()} * 8; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

[[noreturn]] void malformed() { throw InternalFault("deflate piece is malformed"); }

// Canonical Huffman decoder: a lookup table for codes up to kFast bits, bit by bit beyond.
class Huffman {
 public:
  static constexpr int kFast = 10;

  void build(const std::uint8_t* lengths, int n) {
    count_.fill(0);
    fast_.fill(0);
    for (int s = 0; s < n; ++s) ++count_[lengths[s]];
    count_[0] = 0;
    std::array<int, 16> offset{};
    std::array<int, 16> next{};
    int code = 0;
    for (int len = 1; len < 16; ++len) {
      offset[len] = offset[len - 1] + count_[len - 1];
      code = (code + count_[len - 1]) << 1;
      next[len] = code;
    }
    for (int s = 0; s < n; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      symbol_[offset[len]++] = static_cast<std::uint16_t>(s);
      const int c = next[len]++;
      if (len > kFast) continue;
      int reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
      for (int k = reversed; k < (1 << kFast); k += 1 << len) fast_[k] = static_cast<std::uint16_t>(s << 4 | len);
    }
  }

  int decode(BitCursor& in) const {
    const std::uint16_t entry = fast_[in.peek(kFast)];
    if (entry & 15) {
      in.skip(entry & 15);
      return entry >> 4;
    }
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.take(1));
      const int n = count_[len];
      if (code - n < first) return symbol_[index + (code - first)];
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    malformed();
  }

 private:
  std::array<std::uint16_t, 1 << kFast> fast_{};  // symbol << 4 | length; 0 = longer code
  std::array<int, 16> count_{};
  std::array<std::uint16_t, 320> symbol_{};
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// For walking a block without producing its output: per kSkipBits-bit prefix, how many bits the
// code there and its extra bits take, with kThenDistance set on length codes. 0 leaves the code
// to the exact decoder: longer codes, the end of the block and symbols that are not allowed.
constexpr int kSkipBits = 11;
constexpr std::uint8_t kThenDistance = 0x80;
using SkipTable = std::array<std::uint8_t, 1 << kSkipBits>;

// lengths are the code lengths of n symbols; skipOf gives a symbol's entry (0 for none).
template <typename SkipOf>
void buildSkipTable(const std::uint8_t* lengths, int n, SkipTable& table, SkipOf skipOf) {
  table.fill(0);
  std::array<int, 16> count{};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::array<int, 16> next{};
  int code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const int c = next[len]++;
    const int entry = len > kSkipBits ? 0 : skipOf(s, len);
    if (entry == 0) continue;
    int reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
    for (int k = reversed; k < (1 << kSkipBits); k += 1 << len) table[k] = static_cast<std::uint8_t>(entry);
  }
}

void buildSkipTables(const std::uint8_t* litLengths, int nlit, const std::uint8_t* distLengths, int ndist,
                     SkipTable& literals, SkipTable& distances) {
  buildSkipTable(litLengths, nlit, literals, [](int s, int len) {
    if (s < 256) return len;
    if (s == 256 || s > 285) return 0;
    return (len + kLengthExtra[static_cast<std::size_t>(s - 257)]) | kThenDistance;
  });
  buildSkipTable(distLengths, ndist, distances,
                 [](int s, int len) { return s < 30 ? len + kDistanceExtra[static_cast<std::size_t>(s)] : 0; });
}

void readDynamicTables(BitCursor& in, Huffman& literals, Huffman& distances, SkipTable& literalSkips,
                       SkipTable& distanceSkips) {
  static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  const int nlit = static_cast<int>(in.take(5)) + 257;
  const int ndist = static_cast<int>(in.take(5)) + 1;
  const int ncode = static_cast<int>(in.take(4)) + 4;
  if (nlit > 286 || ndist > 30) malformed();
  std::array<std::uint8_t, 19> codeLengths{};
  for (int i = 0; i < ncode; ++i) codeLengths[kOrder[i]] = static_cast<std::uint8_t>(in.take(3));
  Huffman lengthCode;
  lengthCode.build(codeLengths.data(), 19);
  std::array<std::uint8_t, 286 + 30> lengths{};
  for (int i = 0; i < nlit + ndist;) {
    const int sym = lengthCode.decode(in);
    int repeat = 0;
    std::uint8_t value = 0;
    if (sym < 16) {
      lengths[i++] = static_cast<std::uint8_t>(sym);
      continue;
    }
    if (sym == 16) {
      if (i == 0) malformed();
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.take(2));
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(in.take(3));
    } else {
      repeat = 11 + static_cast<int>(in.take(7));
    }
    if (i + repeat > nlit + ndist) malformed();
    while (repeat-- > 0) lengths[i++] = value;
  }
  literals.build(lengths.data(), nlit);
  distances.build(lengths.data() + nlit, ndist);
  buildSkipTables(lengths.data(), nlit, lengths.data() + nlit, ndist, literalSkips, distanceSkips);
}

void buildFixedTables(Huffman& literals, Huffman& distances, SkipTable& literalSkips, SkipTable& distanceSkips) {
  std::array<std::uint8_t, 288> lengths{};
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  std::array<std::uint8_t, 30> distanceLengths{};
  distanceLengths.fill(5);
  literals.build(lengths.data(), 288);
  distances.build(distanceLengths.data(), 30);
  buildSkipTables(lengths.data(), 288, distanceLengths.data(), 30, literalSkips, distanceSkips);
}

// Ends a non-final piece like a full flush: the final flag goes, and an empty stored block
// brings the stream to a byte boundary.
void endWithFullFlush(std::vector<std::uint8_t>& raw) {
  const DeflateFinalBlock last = findFinalBlock(raw);
  raw[last.headerBit >> 3] &= static_cast<std::uint8_t>(~(1u << (last.headerBit & 7)));
  raw.resize(static_cast<std::size_t>((last.endBit + 7) / 8));
  const unsigned used = static_cast<unsigned>(last.endBit & 7);  // bits taken in the last byte
  if (used != 0) raw.back() &= static_cast<std::uint8_t>((1u << used) - 1);
  // The stored block's three header bits need a fresh byte unless they fit after the end.
  if (used == 0 || used > 5) raw.push_back(0);
  raw.insert(raw.end(), {0x00, 0x00, 0xFF, 0xFF});
}

struct Piece {
  std::vector<std::uint8_t> raw;
  std::uint32_t adler = 1;
  std::size_t length = 0;
};

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Callers speak zlib's levels. On detailed pieces (images) libdeflate two levels down is
// within 2 % of zlib's size at 6 (one down at 3: smaller than zlib's) and deflates 6x as fast;
// on flat ones (blank page and fills, mostly zero bytes after filtering) it needs one level
// up to match zlib's size. The choice depends on the bytes alone.
int libdeflateLevel(int zlibLevel, bool flat) {
  if (zlibLevel == 0) return 0;
  if (flat) return std::min(zlibLevel + 1, 9);
  return std::max(1, zlibLevel - (zlibLevel >= 4 ? 2 : 1));
}

// At least three quarters zero bytes. Counted eight at a time: each byte lane adds 1 for a
// zero byte, and the lanes are summed before any can pass 255 (no popcount instruction needed).
bool isFlat(std::span<const std::uint8_t> piece) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  std::size_t zeros = 0, at = 0;
  while (at + 8 <= piece.size()) {
    std::uint64_t lanes = 0;
    for (int i = 0; i < 255 && at + 8 <= piece.size(); ++i, at += 8) {
      std::uint64_t w;
      std::memcpy(&w, piece.data() + at, 8);
      lanes += (~(((w & kLow7) + kLow7) | w | kLow7)) >> 7;
    }
    // Byte lanes to 16-bit lanes, then one multiply adds those up in the top 16 bits.
    const std::uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
    zeros += static_cast<std::size_t>((pairs * 0x0001000100010001ull) >> 48);
  }
  for (; at < piece.size(); ++at) zeros += piece[at] == 0;
  return zeros * 4 >= piece.size() * 3;
}

// One thread's compressors and buffers (left uninitialised: every byte used is written first).
struct Scratch {
  Compressor detailed, flat;
  int level = -1;
  std::unique_ptr<std::uint8_t[]> input, output;
  std::size_t inputSize = 0, outputSize = 0;

  void prepare(int zlibLevel, std::size_t pieceBytes) {
    if (zlibLevel != level) {
      detailed.reset(libdeflate_alloc_compressor(libdeflateLevel(zlibLevel, false)));
      flat.reset(libdeflate_alloc_compressor(libdeflateLevel(zlibLevel, true)));
      if (!detailed || !flat) throw InternalFault("libdeflate_alloc_compressor failed");
      level = zlibLevel;
    }
    if (inputSize < pieceBytes) {
      input.reset(new std::uint8_t[pieceBytes]);
      inputSize = pieceBytes;
    }
    const std::size_t bound = std::max(libdeflate_deflate_compress_bound(detailed.get(), pieceBytes),
                                       libdeflate_deflate_compress_bound(flat.get(), pieceBytes));
    if (outputSize < bound) {
      output.reset(new std::uint8_t[bound]);
      outputSize = bound;
    }
  }
};

// Kept by each calling thread for itself and its worker, so figure after figure reuses them
// instead of faulting fresh pages in.
thread_local std::array<Scratch, 2> tScratch;

}  // namespace

DeflateFinalBlock findFinalBlock(std::span<const std::uint8_t> raw) {
  BitCursor in(raw);
  Huffman literals, distances;
  SkipTable literalSkips, distanceSkips;
  for (;;) {
    const std::uint64_t header = in.position();
    const bool final = in.take(1) != 0;
    const std::uint32_t type = in.take(2);
    if (type == 0) {
      in.alignToByte();
      const std::uint32_t length = in.take(16);
      if ((in.take(16) ^ 0xFFFF) != length) malformed();
      in.skip(static_cast<int>(length) * 8);
    } else if (type == 1 || type == 2) {
      if (type == 1) buildFixedTables(literals, distances, literalSkips, distanceSkips);
      else readDynamicTables(in, literals, distances, literalSkips, distanceSkips);
      for (;;) {
        if (in.overran()) malformed();
        // Most codes are skipped by table, a length code together with its distance code.
        const std::uint32_t bits = in.peek(32);
        // Literals and lengths mix unpredictably: the distance is looked up either way, and
        // only the rare codes branch.
        const std::uint8_t code = literalSkips[bits & ((1u << kSkipBits) - 1)];
        const int codeBits = code & ~kThenDistance;
        const int after = distanceSkips[(bits >> codeBits) & ((1u << kSkipBits) - 1)];
        const int distanceBits = (code & kThenDistance) ? after : 0;
        if (codeBits != 0 && (distanceBits != 0 || !(code & kThenDistance))) {
          in.skip(codeBits + distanceBits);
          continue;
        }
        int sym = literals.decode(in);
        if (sym < 256) continue;
        if (sym == 256) break;
        sym -= 257;
        if (sym >= 29) malformed();
        in.skip(kLengthExtra[static_cast<std::size_t>(sym)]);
        const int distance = distances.decode(in);
        if (distance >= 30) malformed();
        in.skip(kDistanceExtra[static_cast<std::size_t>(distance)]);
      }
    } else {
      malformed();
    }
    if (in.overran()) malformed();
    if (final) return {header, in.position()};
  }
}

std::vector<std::uint8_t> deflatePieces(std::size_t pieceCount, std::size_t maxPieceBytes, const PieceFiller& fill,
                                        int level) {
  std::vector<std::uint8_t> out;
  appendDeflatedPieces(out, pieceCount, maxPieceBytes, fill, level);
  return out;
}

void appendDeflatedPieces(std::vector<std::uint8_t>& out, std::size_t pieceCount, std::size_t maxPieceBytes,
                          const PieceFiller& fill, int level, std::size_t after) {
  if (level < 0 || level > 9) throw InternalFault("deflate level must lie in 0..9");
  if (pieceCount == 0) throw InternalFault("deflatePieces needs at least one piece");
  std::vector<Piece> pieces(pieceCount);
  std::atomic<std::size_t> next{0};
  const std::size_t threads = pieceCount > 1 ? 2 : 1;
  for (std::size_t t = 0; t < threads; ++t) tScratch[t].prepare(level, maxPieceBytes);
  const auto work = [&](Scratch& s) {
    const std::span<std::uint8_t> input(s.input.get(), maxPieceBytes);
    for (std::size_t i; (i = next.fetch_add(1)) < pieceCount;) {
      const std::size_t n = fill(i, input);
      if (n > input.size()) throw InternalFault("deflate piece larger than announced");
      libdeflate_compressor* compressor = isFlat(input.first(n)) ? s.flat.get() : s.detailed.get();
      const std::size_t packed = libdeflate_deflate_compress(compressor, input.data(), n, s.output.get(), s.outputSize);
      if (packed == 0) throw InternalFault("libdeflate_deflate_compress failed");
      Piece& piece = pieces[i];
      piece.length = n;
      piece.adler = libdeflate_adler32(1, input.data(), n);
      piece.raw.assign(s.output.get(), s.output.get() + packed);
      if (i + 1 < pieceCount) endWithFullFlush(piece.raw);
    }
  };

  // One worker beside the calling thread; which thread takes which piece does not matter.
  std::exception_ptr workerFailure;
  std::thread worker;
  if (threads > 1) {
    // The worker uses this thread's second scratch, named here: inside it, tScratch is its own.
    worker = std::thread([&, &scratch = tScratch[1]] {
      try {
        work(scratch);
      } catch (...) {
        workerFailure = std::current_exception();
      }
    });
  }
  std::exception_ptr ownFailure;
  try {
    work(tScratch[0]);
  } catch (...) {
    ownFailure = std::current_exception();
    next.store(pieceCount);
  }
  if (worker.joinable()) worker.join();
  if (ownFailure) std::rethrow_exception(ownFailure);
  if (workerFailure) std::rethrow_exception(workerFailure);

  std::size_t total = out.size() + 6 + after;
  for (const Piece& p : pieces) total += p.raw.size();
  out.reserve(total);
  // CMF 0x78 (deflate, 32K window) and FLG with the level class, FCHECK making it a multiple of 31.
  out.push_back(0x78);
  out.push_back(level < 2 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA);
  uLong adler = 1;
  for (Piece& p : pieces) {
    out.insert(out.end(), p.raw.begin(), p.raw.end());
    adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.length));
    std::vector<std::uint8_t>().swap(p.raw);  // joined: the stream is not held twice
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
}

}  // namespace tsy
