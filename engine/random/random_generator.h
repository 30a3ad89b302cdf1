// The engine's only source of randomness: xoshiro256** seeded from a SHA-256 digest, with every
// draw spelled out so that the page's WebAssembly build draws the same numbers.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/random/dmath.h"

namespace tsy {

// A xoshiro256** generator and the draws built on it. Copying it forks the sequence.
class RandomGenerator {
 public:
  // Seeds from exactly 32 bytes (four little-endian words); any other length is a fault.
  explicit RandomGenerator(std::span<const std::uint8_t> seed);

  // One raw 64-bit output.
  std::uint64_t nextU64() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  std::uint32_t u32() { return static_cast<std::uint32_t>(nextU64() >> 32); }

  // u * 2^-53 with u the top 53 bits of one output: [0, 1).
  double uniform() { return static_cast<double>(nextU64() >> 11) * 0x1p-53; }

  // (u + 0.5) * 2^-53: never 0, and never 1 (the top value rounds to 1 and is held below it).
  double quantile() {
    const double q = (static_cast<double>(nextU64() >> 11) + 0.5) * 0x1p-53;
    return q < 1.0 ? q : kBelowOne;
  }

  double range(double a, double b) { return a + (b - a) * uniform(); }

  // floor(uniform() * n).
  std::int64_t uniformInt(double n) { return static_cast<std::int64_t>(std::floor(uniform() * n)); }

  double normal(double mu = 0, double sigma = 1) { return mu + sigma * dmath::normalQuantile(quantile()); }
  double logNormal(double mu, double sigma) { return dmath::exp(mu + sigma * dmath::normalQuantile(quantile())); }
  double exponential(double rate = 1) { return -dmath::log(quantile()) / rate; }

  // Marsaglia and Tsang; shape below 1 boosts a draw of shape + 1.
  double gamma(double shape, double scale = 1);

  // Knuth's multiplication below lambda 10, Hoermann's PTRS from 10 on.
  std::int64_t poisson(double lambda);

  // Fisher-Yates from the last index down, one draw per swap.
  template <class T>
  void shuffle(std::span<T> items) {
    for (std::size_t i = items.size(); i-- > 1;) {
      const auto j = static_cast<std::size_t>(uniformInt(static_cast<double>(i + 1)));
      std::swap(items[i], items[j]);
    }
  }

  void fillNormal(std::span<double> out, double mu = 0, double sigma = 1);
  void fillNormal(std::span<float> out, double mu = 0, double sigma = 1);
  void fillUniform(std::span<double> out);
  void fillUniform(std::span<float> out);

  std::array<std::uint64_t, 4> state() const { return s_; }

 private:
  static constexpr double kBelowOne = 1.0 - 0x1p-53;
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  std::array<std::uint64_t, 4> s_{};
};

// One part of a stream name: a text, or a number written in its shortest round-trip form.
class StreamName {
 public:
  StreamName(const char* text) : text_(text) {}
  StreamName(std::string_view text) : text_(text) {}
  StreamName(const std::string& text) : text_(text) {}
  StreamName(double number);
  StreamName(int number) : StreamName(static_cast<double>(number)) {}
  StreamName(long number) : StreamName(static_cast<double>(number)) {}
  StreamName(long long number) : StreamName(static_cast<double>(number)) {}
  StreamName(unsigned number) : StreamName(static_cast<double>(number)) {}
  StreamName(unsigned long number) : StreamName(static_cast<double>(number)) {}
  StreamName(unsigned long long number) : StreamName(static_cast<double>(number)) {}

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The named generators of one generation, derived from seed code, module and algorithm version.
class RandomStream {
 public:
  RandomStream(std::string seedCode, std::string moduleId, std::string algoVersion)
      : seedCode_(std::move(seedCode)), moduleId_(std::move(moduleId)), algoVersion_(std::move(algoVersion)) {}

  // A fresh generator for the names joined with "/": stream({"spot", 3}) is "spot/3".
  RandomGenerator stream(std::initializer_list<StreamName> names) const;
  RandomGenerator stream(std::span<const std::string> names) const;

  const std::string& seedCode() const { return seedCode_; }
  const std::string& moduleId() const { return moduleId_; }
  const std::string& algoVersion() const { return algoVersion_; }

 private:
  RandomGenerator fromJoinedName(std::string_view joined) const;

  std::string seedCode_;
  std::string moduleId_;
  std::string algoVersion_;
};

// A generator seeded with the SHA-256 digest of a text of the caller's choosing.
RandomGenerator generatorFromText(std::string_view text);

}  // namespace tsy
