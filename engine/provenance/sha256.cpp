/*
 * Computes SHA-256 over data that may arrive in pieces of any size. update keeps an incomplete
 * 64-byte block in the buffer and passes whole blocks to compress, which uses the processor's SHA
 * instructions when present and portable code otherwise; both must leave the same state. finish
 * adds the padding through update itself and then reads the digest from the state, so an object
 * serves one message: any updates come first, then a single finish.
 */
#include "engine/provenance/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only for native x86-64 builds; elsewhere the portable path is the only one compiled.
#define TSY_SHA_EXTENSIONS 1
#endif

namespace tsy {
namespace {

// The order matters to both paths: the portable one reads one constant per round, the other loads
// four neighbours at a time.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#ifdef TSY_SHA_EXTENSIONS
// The same compression function on the processor's SHA instructions, where it has them: the
// numeric layers of a preview are hashed on every slider step.
bool hasShaExtensions() {
  // The processor is asked once, on the first call; later calls only read the stored answer.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The SHA bit alone is not enough, because the accelerated function also uses byte shuffles
    // (SSSE3) and 16-bit blends (SSE4.1).
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSE4_1) == 0 || (c & bit_SSSE3) == 0) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_SHA) != 0;
  }();
  return has;
}

__attribute__((target("sha,sse4.1,ssse3"))) void compressWithShaExtensions(std::uint32_t* state,
                                                                            const std::uint8_t* blocks,
                                                                            std::size_t count) {
  // Message words are big-endian, so this mask reverses the bytes within each 32-bit lane while
  // the lanes keep their order.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // state holds A..H; the instructions want ABEF and CDGH
  __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  // Register names list the lanes from highest to lowest: this joins AB from cdab with EF from
  // efgh, and the blend below joins CD with GH.
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    // Each pass does four rounds, 64 in all. w is a ring of the last four groups of schedule
    // words, and m, the oldest, is overwritten by the new one.
    for (int i = 0; i < 16; ++i) {
      __m128i& m = w[i % 4];
      if (i < 4) {
        m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
      } else {
        // words 4i..4i+3 of the schedule from the four groups before them
        const __m128i& last = w[(i + 3) % 4];
        // The alignr picks the words seven places back: for words 16 to 19 it takes 9 to 12, from
        // the groups 8 to 11 and 12 to 15.
        m = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(m, w[(i + 1) % 4]), _mm_alignr_epi8(last, w[(i + 2) % 4], 4)), last);
      }
      __m128i k = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
      // Each instruction does two rounds with the two low lanes of k, so the second call needs the
      // upper pair moved down by 0x0E. The old ABEF becomes the next CDGH, which is why the two
      // variables swap roles and are back in place after both calls.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the lane order used by the instructions, so state again holds A to H as the portable
  // path and finish expect.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::compress(const std::uint8_t* blocks, std::size_t count) {
#ifdef TSY_SHA_EXTENSIONS
  // This check has to come before the call: running the instructions on a processor without them
  // would fault.
  if (hasShaExtensions()) return compressWithShaExtensions(h_.data(), blocks, count);
#endif
  for (; count > 0; --count, blocks += 64) compressBlock(blocks);
}

void Sha256::compressBlock(const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Assembling the word by shifts gives big-endian order on any host and needs no alignment of
    // block.
    w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
           (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // Words 16 to 63 depend on words 2, 7, 15 and 16 places back, so the schedule must be filled
    // in ascending order. Sums wrap modulo 2^32, as the algorithm requires.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  // One round updates only d and h; rotating the names across eight calls saves the shuffle.
  auto round = [&w](std::uint32_t a_, std::uint32_t b_, std::uint32_t c_, std::uint32_t& d_, std::uint32_t e_,
                    std::uint32_t f_, std::uint32_t g_, std::uint32_t& hh, int i) {
    // Both bit functions use shorter equivalents: g ^ (e & (f ^ g)) takes f where e is set and g
    // elsewhere, and the one in t2 is the majority of a, b and c.
    const std::uint32_t t1 = hh + (rotr(e_, 6) ^ rotr(e_, 11) ^ rotr(e_, 25)) + (g_ ^ (e_ & (f_ ^ g_))) + kRound[i] + w[i];
    const std::uint32_t t2 = (rotr(a_, 2) ^ rotr(a_, 13) ^ rotr(a_, 22)) + ((a_ & b_) | (c_ & (a_ | b_)));
    d_ += t1;
    hh = t1 + t2;
  };
  // Each call shifts the arguments by one place, and after eight the names line up again, so the
  // loop advances by 8.
  for (int i = 0; i < 64; i += 8) {
    round(a, b, c, d, e, f, g, h, i);
    round(h, a, b, c, d, e, f, g, i + 1);
    round(g, h, a, b, c, d, e, f, i + 2);
    round(f, g, h, a, b, c, d, e, i + 3);
    round(e, f, g, h, a, b, c, d, i + 4);
    round(d, e, f, g, h, a, b, c, i + 5);
    round(c, d, e, f, g, h, a, b, i + 6);
    round(b, c, d, e, f, g, h, a, i + 7);
  }
  // The block's result is added to the previous state rather than replacing it, which chains the
  // blocks together.
  h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e, h_[5] += f, h_[6] += g, h_[7] += h;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  // Counts all bytes passed in, padding included, which is why finish reads the length before it
  // pads.
  length_ += n;
  if (buffered_ > 0) {
    const std::size_t take = std::min(n, 64 - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    // The block is still incomplete, so all input has been taken into the buffer. Past this point
    // the buffer is empty, and the code below may fill it from the start.
    if (buffered_ < 64) return;
    compress(buffer_.data(), 1);
    buffered_ = 0;
  }
  if (n >= 64) {
    // Whole blocks are compressed straight from the caller's memory; only a tail under 64 bytes is
    // copied. With 150 bytes and an empty buffer, 128 are compressed and 22 kept.
    compress(p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n > 0) {
    std::memcpy(buffer_.data(), p, n);
    buffered_ = n;
  }
}

Sha256::Digest Sha256::finish() {
  const std::uint64_t bitLength = length_ * 8;
  // The first padding byte is 0x80 and the rest are zero. 72 bytes is the most ever needed: 64 of
  // padding plus 8 of length.
  std::uint8_t pad[72] = {0x80};
  // Pads until 8 bytes remain in a block. With 3 bytes buffered that is 53, and 3 + 53 + 8 = 64;
  // with 56 the length no longer fits, so 64 are added and the total is 128, two blocks.
  const std::size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
  // The total is a multiple of 64, so this call compresses everything and leaves the buffer empty;
  // h_ is final only after it.
  update(std::span<const std::uint8_t>(pad, padLength + 8));
  Digest digest;
  for (int i = 0; i < 8; ++i) {
    // State words are written highest byte first, as the standard digest order demands, whatever
    // the host's byte order.
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * b));
  }
  return digest;
}

Sha256::Digest Sha256::of(std::span<const std::uint8_t> bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

Sha256::Digest Sha256::of(std::string_view text) {
  Sha256 h;
  h.update(text);
  return h.finish();
}

std::string hexDigest(const Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Two digits for each of the 32 bytes, with leading zeros kept, so the text is 64 characters
  // long for any digest.
  std::string out(64, '0');
  for (std::size_t i = 0; i < 32; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) { return hexDigest(Sha256::of(bytes)); }
std::string sha256Hex(std::string_view text) { return hexDigest(Sha256::of(text)); }

}  // namespace tsy
