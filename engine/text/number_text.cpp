// Shortest digits use the Schubfach method (Giulietti): three round-to-odd products with a
// 128-bit power of ten give the rounding interval, from which the shortest digits are read.
// Fixed decimals are exact: the binary value is scaled by 10^digits in integer arithmetic.
#include "engine/text/number_text.h"

#include "engine/text/bits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tsy {
namespace {

__extension__ typedef unsigned __int128 u128;

struct Pow10Entry {
  std::uint64_t hi;
  std::uint64_t lo;
};

// The table's first entry is for 10^-292, so 10^p sits at index p - kPow10Min. shortestDigits asks
// for p = -k, which runs from -292 for the largest doubles to 324 for the smallest subnormals.
constexpr int kPow10Min = -292;
constexpr Pow10Entry kPow10[] = {
#include "engine/text/pow10_table.inc"
};

constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
constexpr std::uint64_t kSignificandMask = kHiddenBit - 1;
constexpr int kExponentBias = 1075;  // 1023 + 52: value = significand * 2^(exponent - 1075)

// Right shifts of negative numbers are arithmetic in C++20, which these floors rely on.
int floorLog10Pow2(int e) { return (e * 1262611) >> 22; }
int floorLog10ThreeQuartersPow2(int e) { return (e * 1262611 - 524031) >> 22; }
int floorLog2Pow10(int e) { return (e * 1741647) >> 19; }

// Upper 64 bits of the 192-bit product g * cp, with the sticky bit of what was cut off.
std::uint64_t roundToOdd(Pow10Entry g, std::uint64_t cp) {
  const u128 x = static_cast<u128>(g.lo) * cp;
  const u128 y = static_cast<u128>(g.hi) * cp;
  const auto x1 = static_cast<std::uint64_t>(x >> 64);
  const auto y0 = static_cast<std::uint64_t>(y);
  const auto y1 = static_cast<std::uint64_t>(y >> 64);
  // The middle word is the low half of y plus the high half of x; a sum below y0 has wrapped, and
  // its carry belongs in the top word.
  const std::uint64_t z = y0 + x1;
  const std::uint64_t carry = z < y0 ? 1 : 0;
  // The lowest bit is forced to 1 when the middle word is above 1, so an inexact result stays odd
  // and cannot pass for an exact even boundary or tie.
  return (y1 + carry) | (z > 1 ? 1 : 0);
}

// Writes the decimal digits of v (v > 0) into buf from the end; returns the first position.
char* writeDigitsBackwards(char* end, u128 v) {
  // The body runs once even for zero, so scaledIntegerText gets "0" when a value rounds away.
  do {
    *--end = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return end;
}

std::string_view viewOf(const char* first, const char* last) {
  return {first, static_cast<std::size_t>(last - first)};
}

void appendShortest(std::string& out, double positive) {
  DecimalDigits d = shortestDigits(positive);
  // Trailing zeros must go first because the layout depends on the digit count: 100000 arrives as
  // {100000, 0} and becomes {1, 5}, so k = 1 and n = 6. Zero digits would loop forever, hence the
  // positive argument.
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  char buf[24];
  char* const bufEnd = buf + sizeof buf;
  const std::string_view all = viewOf(writeDigitsBackwards(bufEnd, d.digits), bufEnd);
  const char* first = all.data();
  const char* end = first + all.size();
  const int k = static_cast<int>(end - first);  // number of digits
  const int n = k + d.exponent;                 // value = 0.digits * 10^n

  // n places the decimal point. 1e-6 has n = -5 and prints plainly, while 1e-7 has n = -6 and
  // takes an exponent. At the other end n = 21 is the last plain size, so 1e21 with n = 22 prints
  // "1e+21".
  if (k <= n && n <= 21) {
    out.append(viewOf(first, end));
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(viewOf(first, first + n));
    out.push_back('.');
    out.append(viewOf(first + n, end));
  } else if (-6 < n && n <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(viewOf(first, end));
  } else {
    out.push_back(*first);
    if (k > 1) {
      out.push_back('.');
      out.append(viewOf(first + 1, end));
    }
    const int e = n - 1;
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    char ebuf[8];
    char* const eend = ebuf + sizeof ebuf;
    out.append(viewOf(writeDigitsBackwards(eend, static_cast<u128>(e < 0 ? -e : e)), eend));
  }
}

// Unsigned integer of up to 512 bits, enough for |x| < 1e21 scaled by 10^100.
class WideInt {
 public:
  explicit WideInt(std::uint64_t v) {
    limbs_[0] = static_cast<std::uint32_t>(v);
    limbs_[1] = static_cast<std::uint32_t>(v >> 32);
    size_ = limbs_[1] != 0 ? 2 : (limbs_[0] != 0 ? 1 : 0);
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t p = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void shiftLeft(int bits) {
    const int words = bits / 32;
    const int rest = bits % 32;
    // Works from the top limb down because the sources lie at or below the target, so no limb is
    // overwritten before it is read.
    for (int i = size_ + words; i >= 0; --i) {
      const int src = i - words;
      std::uint64_t v = 0;
      if (src >= 0 && src < size_) v = std::uint64_t{limbs_[src]} << rest;
      if (rest != 0 && src - 1 >= 0 && src - 1 < size_) v |= limbs_[src - 1] >> (32 - rest);
      limbs_[i] = static_cast<std::uint32_t>(v);
    }
    size_ += words + 1;
    trim();
  }

  bool bit(int index) const {
    const int word = index / 32;
    return word < size_ && ((limbs_[word] >> (index % 32)) & 1U) != 0;
  }

  // Drops the lowest bits; rounds up when the highest dropped bit is set (ties away from zero).
  void shiftRightRounding(int bits) {
    if (bits <= 0) return;
    // Read before the limbs move. A shift far beyond the whole number finds no bit here and leaves
    // zero.
    const bool roundUp = bit(bits - 1);
    const int words = bits / 32;
    const int rest = bits % 32;
    int newSize = size_ - words;
    if (newSize <= 0) {
      size_ = 0;
    } else {
      for (int i = 0; i < newSize; ++i) {
        std::uint64_t v = limbs_[i + words] >> rest;
        if (rest != 0 && i + words + 1 < size_) v |= std::uint64_t{limbs_[i + words + 1]} << (32 - rest);
        limbs_[i] = static_cast<std::uint32_t>(v);
      }
      size_ = newSize;
      trim();
    }
    if (roundUp) addOne();
  }

  std::string decimal() {
    if (size_ == 0) return "0";
    std::string reversed;
    // Each pass divides the number by 10^9 and turns the remainder into nine digits, lowest first.
    // Only the last pass may stop early, which drops leading zeros: 1000000005 gives 5 and eight
    // zeros, then 1. The value is used up and ends as zero.
    while (size_ > 0) {
      std::uint64_t rem = 0;
      for (int i = size_ - 1; i >= 0; --i) {
        const std::uint64_t cur = (rem << 32) | limbs_[i];
        limbs_[i] = static_cast<std::uint32_t>(cur / 1000000000U);
        rem = cur % 1000000000U;
      }
      trim();
      for (int j = 0; j < 9 && (size_ > 0 || rem != 0); ++j) {
        reversed.push_back(static_cast<char>('0' + rem % 10));
        rem /= 10;
      }
    }
    return {reversed.rbegin(), reversed.rend()};
  }

 private:
  void addOne() {
    for (int i = 0; i < size_; ++i) {
      if (++limbs_[i] != 0) return;
    }
    limbs_[size_++] = 1;
  }
  void trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  // Limbs run from lowest to highest. size_ counts those in use, the top one is nonzero, and zero
  // has size 0. A right shift leaves old limbs above size_, so readers must stop there.
  std::array<std::uint32_t, 20> limbs_{};
  int size_ = 0;
};

constexpr std::uint64_t kPow10U64[] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};

// round(m * 2^e * 10^digits) with ties away from zero, as decimal text.
std::string scaledIntegerText(std::uint64_t m, int e, int digits) {
  // m is below 2^53 and 10^19 below 2^64, so one 128-bit product holds the scaled value without a
  // WideInt. For 0.125 with two digits, m = 2^52 and e = -55: the shifted product is 12.5, so q is
  // 12 and the highest dropped bit raises it to 13.
  if (e < 0 && e > -128 && digits <= 19) {
    const u128 n = static_cast<u128>(m) * kPow10U64[digits];  // < 2^117
    const int s = -e;
    u128 q = s >= 118 ? 0 : (n >> s);
    if (s <= 118 && ((n >> (s - 1)) & 1U) != 0) ++q;
    char buf[48];
    char* const end = buf + sizeof buf;
    return std::string(writeDigitsBackwards(end, q), end);
  }
  WideInt n(m);
  for (int i = 0; i < digits; ++i) n.multiply(10);
  if (e >= 0) {
    n.shiftLeft(e);
  } else {
    n.shiftRightRounding(-e);
  }
  return n.decimal();
}

}  // namespace

DecimalDigits shortestDigits(double positiveFinite) {
  const auto bits = bitCast<std::uint64_t>(positiveFinite);
  const std::uint64_t ieeeSignificand = bits & kSignificandMask;
  const auto ieeeExponent = static_cast<int>((bits >> 52) & 0x7FF);

  std::uint64_t c;
  int q;
  if (ieeeExponent != 0) {
    c = kHiddenBit | ieeeSignificand;
    q = ieeeExponent - kExponentBias;
    // Whole numbers below 2^53 are returned exactly, possibly with trailing zeros, which
    // appendShortest strips.
    if (0 <= -q && -q < 53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0) return {c >> -q, 0};
  } else {
    c = ieeeSignificand;
    q = 1 - kExponentBias;
  }

  const bool isEven = c % 2 == 0;
  // At a power of two the gap below is half the gap above, except at the smallest normal, whose
  // lower neighbour is a subnormal at the same spacing.
  const bool lowerBoundaryIsCloser = ieeeSignificand == 0 && ieeeExponent > 1;
  // The value and the midpoints to its neighbours, in quarters of a unit of c so that they stay
  // whole.
  const std::uint64_t cbl = 4 * c - 2 + (lowerBoundaryIsCloser ? 1 : 0);
  const std::uint64_t cb = 4 * c;
  const std::uint64_t cbr = 4 * c + 2;

  const int k = lowerBoundaryIsCloser ? floorLog10ThreeQuartersPow2(q) : floorLog10Pow2(q);
  const int h = q + floorLog2Pow10(-k) + 1;  // 1..4
  const Pow10Entry pow10 = kPow10[-k - kPow10Min];
  const std::uint64_t vbl = roundToOdd(pow10, cbl << h);
  const std::uint64_t vb = roundToOdd(pow10, cb << h);
  const std::uint64_t vbr = roundToOdd(pow10, cbr << h);
  // A text exactly on a midpoint reads back to the even significand, so the endpoints belong to
  // the interval only when c is even.
  const std::uint64_t lower = vbl + (isEven ? 0 : 1);
  const std::uint64_t upper = vbr - (isEven ? 0 : 1);

  const std::uint64_t s = vb / 4;
  // vb is about four times the value over 10^k. A multiple of ten is tried first, as it is
  // shorter. For 0.3, k = -17 and s = 29999999999999998; of the two multiples around it only the
  // one from sp + 1 = 3000000000000000 lies inside, so that is returned with exponent -16.
  if (s >= 10) {
    const std::uint64_t sp = s / 10;
    const bool upInside = lower <= 40 * sp;
    const bool wpInside = 40 * sp + 40 <= upper;
    if (upInside != wpInside) return {sp + (wpInside ? 1 : 0), k + 1};
  }
  const bool uInside = lower <= 4 * s;
  const bool wInside = 4 * s + 4 <= upper;
  if (uInside != wInside) return {s + (wInside ? 1 : 0), k};

  const std::uint64_t mid = 4 * s + 2;
  // Both candidates fit or neither does, so the nearer wins, and an exact tie goes to the even
  // one. For 5e-324, s = 4 and vb = 19 exceeds mid = 18, giving 5.
  const bool roundUp = vb > mid || (vb == mid && (s & 1) != 0);
  return {s + (roundUp ? 1 : 0), k};
}

void appendNumberText(std::string& out, double x) {
  if (std::isnan(x)) {
    out.append("NaN");
  } else if (x == 0) {
    out.push_back('0');
  } else {
    if (x < 0) out.push_back('-');
    if (std::isinf(x)) {
      out.append("Infinity");
    } else {
      appendShortest(out, std::fabs(x));
    }
  }
}

std::string numberText(double x) {
  std::string out;
  appendNumberText(out, x);
  return out;
}

std::string fixedText(double x, int digits) {
  digits = std::clamp(digits, 0, 100);
  // The 1e21 limit also keeps e at 17 or less, so WideInt needs about 403 bits at 100 digits.
  if (!std::isfinite(x) || std::fabs(x) >= 1e21) return numberText(x);

  const auto bits = bitCast<std::uint64_t>(x);
  const auto ieeeExponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & kSignificandMask;
  int e;
  if (ieeeExponent == 0) {
    e = 1 - kExponentBias;
  } else {
    m |= kHiddenBit;
    e = ieeeExponent - kExponentBias;
  }

  std::string integer = m == 0 ? std::string("0") : scaledIntegerText(m, e, digits);
  std::string out;
  if (x < 0) out.push_back('-');
  if (digits == 0) {
    out.append(integer);
    return out;
  }
  // Pads so that one digit stands before the point: -0.001 with two digits gives "0", then "000",
  // then "-0.00".
  if (integer.size() <= static_cast<std::size_t>(digits)) {
    integer.insert(0, static_cast<std::size_t>(digits) + 1 - integer.size(), '0');
  }
  const std::size_t point = integer.size() - static_cast<std::size_t>(digits);
  out.append(integer, 0, point);
  out.push_back('.');
  out.append(integer, point, std::string::npos);
  return out;
}


}  // namespace tsy
